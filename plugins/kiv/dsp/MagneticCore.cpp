#include "plugins/kiv/dsp/MagneticCore.h"

#include <algorithm>
#include <cmath>

namespace jx::kiv
{
namespace
{
CoreLangevinTables makeLangevinTables()
{
    CoreLangevinTables t;
    for (int i = 0; i < CoreLangevinTables::size; ++i)
    {
        const double x = i * CoreLangevinTables::step;
        if (std::abs (x) < 1.0e-4)
        {
            t.value[(size_t) i] = x / 3.0;
            t.slope[(size_t) i] = 1.0 / 3.0;
        }
        else
        {
            const double sh = std::sinh (x);
            t.value[(size_t) i] = 1.0 / std::tanh (x) - 1.0 / x;
            t.slope[(size_t) i] = 1.0 / (x * x) - 1.0 / (sh * sh);
        }
    }
    return t;
}

constexpr double tableEnd = 8.0;
constexpr double perStep = 256.0;

double interpolate (const std::array<double, CoreLangevinTables::size>& table, double magnitude) noexcept
{
    const double pos = magnitude * perStep;
    const int i = std::min ((int) pos, CoreLangevinTables::size - 2);
    return table[(size_t) i] + (pos - i) * (table[(size_t) i + 1] - table[(size_t) i]);
}
} // namespace

const CoreLangevinTables& coreLangevinTables()
{
    static const CoreLangevinTables tables = makeLangevinTables();
    return tables;
}

double coreLangevin (double x) noexcept
{
    const double magnitude = std::abs (x);
    if (! (magnitude < tableEnd))   // also NaN, which must not reach the index
        return std::isnan (x) ? x : std::copysign (1.0 - 1.0 / magnitude, x);
    return std::copysign (interpolate (coreLangevinTables().value, magnitude), x);
}

double coreLangevinSlope (double x) noexcept
{
    const double magnitude = std::abs (x);
    if (! (magnitude < tableEnd))
        return 1.0 / (x * x);
    return interpolate (coreLangevinTables().slope, magnitude);
}

JilesAthertonResult jilesAthertonStep (double m, double h, double dh) noexcept
{
    if (! std::isfinite (m) || ! std::isfinite (h) || ! std::isfinite (dh))
        return { std::isfinite (m) ? m : 0.0, core::initialSlope };

    const double he = (m * core::coupling + h) / core::shape;
    const double lv = coreLangevin (he);
    const double ls = coreLangevinSlope (he);
    const double delta = dh > 0.0 ? 1.0 : -1.0;
    const double gap = lv * core::saturation - m;

    double den = delta * core::irreversibleWeight * core::pinning - gap * core::coupling;
    if (std::abs (den) < 0.001)
        den = den < 0.0 ? -0.001 : 0.001;

    const double irreversible = delta * gap > 0.0 ? core::irreversibleWeight * gap / den : 0.0;
    double slope = (irreversible + ls * core::reversibleScale) / (1.0 - ls * core::couplingScale);
    slope = std::max (0.0, slope);
    return { std::clamp (m + slope * dh, -core::saturation, core::saturation), slope };
}

void SaturatingInductor::clear() noexcept
{
    magnetisation = previousField = previousCurrent = 0.0;
    slope = core::initialSlope;
}

double SaturatingInductor::step (double current) noexcept
{
    if (! std::isfinite (current))
        return inductance();

    previousCurrent = current;
    const double h = current * fieldPerAmp;
    const double dh = h - previousField;
    if (dh != 0.0)
    {
        const auto r = jilesAthertonStep (magnetisation, h, dh);
        magnetisation = r.magnetisation;
        slope = r.slope;
    }
    previousField = h;
    return inductance();
}

double SaturatingInductor::inductance() const noexcept
{
    return std::clamp ((1.0 + slope) * perUnit, nominal / 50.0, 2.0 * nominal);
}

double SaturatingInductor::saturation() const noexcept
{
    return std::abs (magnetisation) / core::saturation;
}
} // namespace jx::kiv
