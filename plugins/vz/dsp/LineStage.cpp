/*
 * Computes a saturating line stage sample by sample. lineShapeFor() turns a model, drive, supply
 * and scatter into gains and curve constants, and process() applies them between the up and down
 * filters. prepare() must come first, since the meter and the running average stand still while
 * their coefficients are zero.
 */
#include "plugins/vz/dsp/LineStage.h"

#include "shell/dsp/FastMath.h"
#include "shell/dsp/UnitScatter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace jx::vz
{
namespace
{
constexpr std::array<LineModel, 5> models { {
    { 0.38, 0.007, 1.8, false },   // (Precision has no stage; never used)
    { 0.38, 0.007, 1.8, false },   // Console E
    { 0.32, 0.003, 2.0, false },   // Console G
    { 0.22, 0.005, 2.5, true },    // Discrete 550
    { 0.43, 0.014, 2.8, false },   // Inductor 73
} };

// Decaying states would otherwise sink into subnormal numbers, which are slow on many processors.
double flushed (double v) noexcept { return std::abs (v) < 1.0e-30 ? 0.0 : v; }
} // namespace

double lineUnitScatter (int unit) noexcept
{
    if (unit < 2)
        return 0.0;
    std::uint32_t b = ((std::uint32_t) unit * 0x045D9F3Bu) ^ 0x9E3779B9u;
    b ^= b >> 16;
    b *= 0x7FEB352Du;
    b ^= b >> 15;
    b *= 0x846CA68Bu;
    b ^= b >> 16;
    // The low 16 bits map linearly onto the range: 0 gives -1 and 65535 gives 1.
    return (double) (b & 0xFFFFu) * 2.0 / 65535.0 - 1.0;
}

double lineScatterFor (int unit, float pair, bool secondUnit) noexcept
{
    const double e = lineUnitScatter (unit);
    // Written as a negated test so that a NaN pair also returns the unit's own scatter.
    if (! secondUnit || ! (pair > 0.0f))
        return e;
    const double e2 = lineUnitScatter (partnerUnit (unit));
    return pair >= 1.0f ? e2 : e + (e2 - e) * (double) pair;
}

const LineModel& lineModel (int model) noexcept
{
    return models[(size_t) std::clamp (model, 0, 4)];
}

void LineStage::prepare (double rate) noexcept
{
    antiAlias.prepare (rate, 4);
    k20 = 1.0 - std::exp (-1.0 / (0.02 * rate));
    // This coefficient is applied on all four phases of a sample, so the 80 ms constant acts as 20
    // ms of host time.
    k80 = 1.0 - std::exp (-1.0 / (0.08 * rate));
    clear();
}

void LineStage::clear() noexcept
{
    antiAlias.reset();
    meanSquare = 0.0;
    colourMeter = 0.0;
}

void LineStage::idle() noexcept
{
    colourMeter = flushed (colourMeter - colourMeter * k20);
}

LineShape lineShapeFor (const LineModel& m, double drive, double supply, double e) noexcept
{
    const double s = std::clamp (supply, 0.25, 1.2);
    const double headroom = std::clamp ((s - 1.0) * 0.45 + 1.0, 0.2, 1.2);
    const double hot = std::max (drive - 0.25, 0.0);
    // The cubic term starts above drive 0.25. For Console E without scatter, drive 0.25 gives 1.45
    // and drive 1 about 8.12.
    const double g = (1.0 + m.range * (drive + 7.0 * hot * hot * hot)) * (1.0 + 0.025 * e);
    // The two gains are reciprocal, so quiet signals pass at about unity while loud ones saturate.
    return { g / headroom, headroom / g, m.curve, 1.0 / m.curve, m.even * (1.0 + 0.2 * e), m.algebraic };
}

double LineStage::process (double x, const LineShape& p) noexcept
{
    const double k = p.curve, invK = p.inverseCurve;

    const auto shape = [&] (double u)
    {
        double b = u * p.in;
        b = p.algebraic ? b / std::sqrt (1.0 + k * b * b) : fastTanh (k * b) * invK;
        const double b2 = b * b;
        meanSquare = flushed (meanSquare + (b2 - meanSquare) * k80);
        // Subtracting the average of the square keeps the even harmonics but removes the offset
        // they bring.
        return ((b2 - meanSquare) * p.even + b) * p.out;
    };

    (void) antiAlias.down.process (shape (antiAlias.up.process (4.0 * x)));
    (void) antiAlias.down.process (shape (antiAlias.up.process (0.0)));
    (void) antiAlias.down.process (shape (antiAlias.up.process (0.0)));
    // Only the fourth phase is kept, yet the other three must run to advance the filters and the
    // average. The factor 4 makes up for the level lost to the three zeros.
    const double y = antiAlias.down.process (shape (antiAlias.up.process (0.0)));

    meterColour (x, y);
    return y;
}
} // namespace jx::vz
