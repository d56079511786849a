/*
 * Models a two-stage valve amplifier numerically and turns it into lookup tables. build() settles
 * the cathode bias, samples the first plate curve into grid, then solves the feedback loop point
 * by point to fill one transfer table per setting. The order matters: plateVoltage() reads
 * cathodeBias, and openLoop() reads grid, plateIdle and the idle currents. sharedValveTables()
 * keeps one built set per combination of inputs and hands out references to it.
 */
#include "plugins/kiv/dsp/ValveTables.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>

namespace jx::kiv
{
namespace
{
constexpr double supplyVolts = 325.0;
constexpr double plateResistor = 100000.0;
constexpr double cathodeResistor = 1500.0;
constexpr double outputLimit = 276.25;

double softplus (double u) noexcept
{
    // Past 30 the result differs from u by less than 1e-13, and returning u keeps exp() from
    // overflowing.
    return u <= 30.0 ? std::log1p (std::exp (u)) : u;
}

// First triode plate current.
double triodeCurrent (double vp, double vgk) noexcept
{
    if (vp <= 0.0)
        return 0.0;
    return std::pow (vp / 600.0 * softplus (600.0 * (0.01 + vgk / std::sqrt (300.0 + vp * vp))), 1.4) / 1060.0;
}

// One half of the push-pull output, plate held at the supply.
double pushPullCurrent (double v) noexcept
{
    return std::pow (softplus (84.0 * (0.046511627906976744 + v / 325.4612112064969)) * 3.869047619047619, 1.3) / 1180.0;
}

double singleEndedCurrent (double g) noexcept
{
    // Cut off at g = -11. At g = 0, h is 11 and the current 6.71e-4 * 11 * sqrt(11), the value
    // build() stores as singleEndedIdle.
    const double h = (g - 18.0) + 29.0;
    return h <= 0.0 ? 0.0 : 6.71e-4 * h * std::sqrt (h);
}
} // namespace

double ValveTables::plateVoltage (double gridVolts) const noexcept
{
    // Bisects the load line: more plate voltage means more current and so a lower right-hand side,
    // which leaves one crossing. 48 halvings shrink the 324 V bracket to about 1e-12 V.
    double lo = 1.0, hi = supplyVolts;
    for (int i = 0; i < 48; ++i)
    {
        const double mid = (lo + hi) / 2.0;
        if (mid < supplyVolts - triodeCurrent (mid, gridVolts - cathodeBias) * plateResistor)
            lo = mid;
        else
            hi = mid;
    }
    return (lo + hi) / 2.0;
}

double ValveTables::openLoop (double gridVolts) const noexcept
{
    const double position = (std::clamp (gridVolts, -gridSpan, gridSpan) + gridSpan) / (2.0 * gridSpan) * (size - 1);
    const double vp = interpolateTable (grid, position);
    double out = 0.0;
    if (output == ValveOutput::pushPull)
    {
        const double g = (plateIdle - vp) * 0.15;
        // At g = 0 the mismatched halves leave 0.03 of pushPullIdle, which the last term cancels,
        // so no signal gives no output.
        out = (pushPullCurrent (g - 13.0) * 1.03 - pushPullCurrent (-g - 13.0) - pushPullIdle * 0.03) * 2500.0;
    }
    else
    {
        const double g = (plateIdle - vp) * 0.08;
        out = (singleEndedCurrent (g) - singleEndedIdle) * 5000.0;
    }
    return outputLimit * std::tanh (out / outputLimit);
}

void ValveTables::build (ValveOutput outputType, double tableRange, double closedLoopGain)
{
    output = outputType;
    range = tableRange;
    gain = closedLoopGain;

    // Operating point: a damped fixed point of the cathode resistor.
    cathodeBias = 1.5;
    for (int i = 0; i < 60; ++i)
    {
        const double vp = plateVoltage (0.0);
        cathodeBias = (triodeCurrent (vp, -cathodeBias) * cathodeResistor + cathodeBias) / 2.0;
    }
    plateIdle = plateVoltage (0.0);
    pushPullIdle = pushPullCurrent (-13.0);
    singleEndedIdle = 0.007381 * std::sqrt (11.0);

    for (int i = 0; i < size; ++i)
        grid[(size_t) i] = plateVoltage (i * 24.0 / 2048.0 - gridSpan);

    const double openGain = (openLoop (0.001) - openLoop (-0.001)) / 0.002;
    // The same as 1 / gain - 1 / openGain, so neither may be 0. With openGain 100 and gain 10 it
    // is 0.09, and 100 / (1 + 100 * 0.09) = 10.
    const double beta = (openGain - gain) / (openGain * gain);   // closes the loop at `gain`
    // With beta positive, feedback pulls the output towards 0, so the solutions below lie inside
    // this bracket.
    const double bound = std::abs (openLoop (range)) + std::abs (openLoop (-range));

    for (int t = 0; t < feedbackSettings; ++t)
    {
        auto& table = transfer[(size_t) t];
        const double c = beta * feedbackMultipliers[(size_t) t];
        for (int j = 0; j < size; ++j)
        {
            const double z = range * 2.0 * j / 2048.0 - range;
            double lo = -bound, hi = bound;
            for (int i = 0; i < 52; ++i)
            {
                const double mid = (lo + hi) / 2.0;
                if (mid < openLoop (z - c * mid))
                    lo = mid;
                else
                    hi = mid;
            }
            table[(size_t) j] = (lo + hi) / 2.0;
        }

        // Through 0 at the centre with slope exactly `gain`: feedback changes curvature only.
        const double d0 = table[1024];
        const double s = (table[1025] - table[1023]) / (range * 2.0 / 2048.0 * 2.0);
        for (auto& entry : table)
            entry = (gain / s) * (entry - d0);
    }
}

const ValveTables& sharedValveTables (ValveOutput output, double range, double gain)
{
    // A deque keeps its elements in place as it grows, so handed-out references stay valid. It
    // is never destroyed: an engine may outlive the statics of the program that holds it.
    static std::mutex lock;
    static auto* const built = new std::deque<ValveTables>();

    // Held through build(), so a second thread asking for the same tables waits and then finds
    // them finished.
    const std::scoped_lock guard (lock);
    for (const auto& tables : *built)
        if (tables.output == output && tables.range == range && tables.gain == gain)
            return tables;
    auto& tables = built->emplace_back();
    tables.build (output, range, gain);
    return tables;
}

const ValveTables& silentValveTables() noexcept
{
    static const ValveTables silent {};
    return silent;
}
} // namespace jx::kiv
