#include "iron/IronCore.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace jx
{
namespace
{
constexpr int lastEntry = IronCore::tableSize - 1;
constexpr double entriesPerUnit = lastEntry / IronCore::tableRange;

// Derived once in double precision; kept literal so every build steps identically.
constexpr double irreversibleWeight = 1.0 - IronCore::reversibility;
constexpr double reversibleGain = 10726.95035460993;       // c * Ms / a
constexpr double reversibleFeedback = 0.5363475177304965;  // c * alpha * Ms / a
constexpr double inverseShape = 1.0 / IronCore::shape;

using Tables = std::array<double, 2 * IronCore::tableSize>;

Tables buildTables()
{
    Tables t {};
    for (int i = 0; i < IronCore::tableSize; ++i)
    {
        const double x = i * IronCore::tableRange / lastEntry;
        const bool nearZero = std::abs (x) < 1.0e-4;
        const double sinhX = std::sinh (x);
        t[(std::size_t) i] = nearZero ? x / 3.0 : 1.0 / std::tanh (x) - 1.0 / x;
        t[(std::size_t) (IronCore::tableSize + i)] = nearZero ? 1.0 / 3.0 : 1.0 / (x * x) - 1.0 / (sinhX * sinhX);
    }
    return t;
}
} // namespace

namespace
{
// Inline here so every step pays only the initialisation guard, not a call.
inline const double* sharedTables()
{
    static const Tables tables = buildTables();
    return tables.data();
}
} // namespace

const double* langevinTables()
{
    return sharedTables();
}

namespace
{
// Shared by the public lookup and the step, so the step gets it inlined.
inline LangevinSample interpolate (const double* value, double x) noexcept
{
    const double* slope = value + IronCore::tableSize;
    const double magnitude = std::abs (x);
    const double sign = x < 0.0 ? -1.0 : 1.0;

    // The negated test also routes NaN to the end entries instead of an index.
    if (! (magnitude < IronCore::tableRange))
        return { sign * value[lastEntry], slope[lastEntry] };

    const double d = magnitude * entriesPerUnit;
    // Just below the range end, d can round up to the last entry; keep i + 1 inside the table.
    const int i = std::min ((int) d, lastEntry - 1);
    const double f = d - i;
    return { sign * (value[i] + (value[i + 1] - value[i]) * f),
             slope[i] + (slope[i + 1] - slope[i]) * f };
}
} // namespace

LangevinSample langevinLookup (double x) noexcept
{
    return interpolate (sharedTables(), x);
}

double IronCore::step (double field) noexcept
{
    // A broken field leaves the core where it was rather than poisoning its state.
    if (field == lastField || ! std::isfinite (field))
        return magnetisation;

    // The step is one long dependency chain from magnetisation to magnetisation, so it is
    // written with as few divisions as possible: a reciprocal multiply for the shape and a
    // single division for the irreversible and reversible slopes together.
    const double effectiveField = (field + coupling * magnetisation) * inverseShape;
    const auto langevin = interpolate (sharedTables(), effectiveField);
    const double distance = saturation * langevin.value - magnetisation;
    const double direction = field > lastField ? 1.0 : -1.0;

    double q = direction * irreversibleWeight * pinning - coupling * distance;
    if (std::abs (q) < 0.001)
        q = q < 0.0 ? -0.001 : 0.001;

    // slope = (irreversible + reversible) / (1 - feedback), with irreversible = w D / q
    // only while the field moves towards the anhysteretic curve.
    const double reversible = langevin.slope * reversibleGain;
    const double feedback = 1.0 - langevin.slope * reversibleFeedback;
    const double slope = direction * distance > 0.0
                       ? (irreversibleWeight * distance + reversible * q) / (q * feedback)
                       : reversible / feedback;

    double increment = std::max (0.0, slope) * (field - lastField);
    if (std::isnan (increment))   // 0 * inf from an extreme field jump
        increment = 0.0;

    magnetisation = std::clamp (magnetisation + increment, -saturation, saturation);
    lastField = field;
    return magnetisation;
}
} // namespace jx
