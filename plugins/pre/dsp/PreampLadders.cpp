#include "PreampLadders.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace jx::pre
{
namespace
{
constexpr double plateCoefficient = 0.00021;   // A per V^1.5
constexpr double gridOffset = 4.5;             // cut-off at -4.5 V
constexpr double quiescentCurrent = 0.0020046477246638624;
constexpr double plateLoad = 68000.0;
constexpr double swingLimit = 255.0;
constexpr double conductionKnee = 2.0;
constexpr double interStageCoupling = 0.5;
constexpr int bisectionSteps = 48;
} // namespace

double triodeStage (double x) noexcept
{
    // The grid starts to conduct above +2 V and stops following the drive.
    if (x > conductionKnee)
        x = conductionKnee + conductionKnee * std::tanh ((x - conductionKnee) * 0.5);

    const double e = x + gridOffset;
    const double current = e > 0.0 ? plateCoefficient * e * std::sqrt (e) : 0.0;
    return swingLimit * std::tanh ((quiescentCurrent - current) * plateLoad / swingLimit);
}

double twoStageAmplifier (double v) noexcept
{
    return triodeStage (interStageCoupling * triodeStage (v));
}

double openLoopGain() noexcept
{
    return (twoStageAmplifier (0.0001) - twoStageAmplifier (-0.0001)) / 0.0002;
}

double feedbackFraction (double openLoop, double closedLoopDb) noexcept
{
    const double g = std::pow (10.0, closedLoopDb / 20.0);
    return std::max ((openLoop - g) / (g * openLoop), 0.0);
}

void buildTubeLadders (LadderTables& tables) noexcept
{
    const double a = openLoopGain();
    const double bracket = std::abs (twoStageAmplifier (30.0)) + std::abs (twoStageAmplifier (-30.0));

    for (int t = 0; t < ladderCount; ++t)
    {
        auto& table = tables[(size_t) t];
        const double beta = feedbackFraction (a, 14.0 + 4.0 * t);

        // y = S2 (g - beta y): the output the loop settles at, by bisection.
        for (int j = 0; j < ladderPoints; ++j)
        {
            const double g = j * 60.0 / 1024.0 - 30.0;
            double lo = -bracket, hi = bracket;

            for (int step = 0; step < bisectionSteps; ++step)
            {
                const double m = (lo + hi) * 0.5;

                if (twoStageAmplifier (g - beta * m) > m)
                    lo = m;
                else
                    hi = m;
            }

            table[(size_t) j] = (lo + hi) * 0.5;
        }

        // Unit slope at the origin, measured through the lookup the engine uses.
        const double slope = (lookupLadder (table, 0.001) - lookupLadder (table, -0.001)) / 0.002;

        for (auto& entry : table)
            entry /= slope;
    }
}

const LadderTables& tubeLadders()
{
    // About 1.2 million tanh: solved once for the whole process, never per engine.
    static const std::unique_ptr<const LadderTables> tables = []
    {
        auto built = std::make_unique<LadderTables>();
        buildTubeLadders (*built);
        return std::unique_ptr<const LadderTables> (std::move (built));
    }();
    return *tables;
}
} // namespace jx::pre
