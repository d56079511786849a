/*
 * Turns the levels of the active stages into one rail factor, and mixes high-passed crosstalk
 * between the channels at the stage boundaries. Each active stage's envelope is weighted by its
 * draws and summed, and the sum sets how far the rail is pulled down. The sag depends on the
 * crosstalk amount as well as on its own depth, so either at zero lets the rail settle at 1.
 */
#include "SupplySag.h"

#include "shell/chassis/ChassisClient.h"
#include "shell/dsp/DspUtil.h"

#include <algorithm>
#include <cmath>

namespace jx::strip
{
void SupplySag::prepare (double sampleRate) noexcept
{
    // The stage count goes back to 3 here, so an owner with another count must write it after
    // prepare. The stages, amount and depth are kept.
    stageCount = 3;
    for (auto& filter : bleedFilters)
        filter = { onePoleForFrequency (1500.0, sampleRate), 0.0, 0.0 };
    envelopes.fill (0.0);
    attack = onePoleForTime (0.005, sampleRate);
    release = onePoleForTime (0.1, sampleRate);
    railCoefficient = onePoleForTime (0.02, sampleRate);
    railFactor = 1.0;
}

void SupplySag::process (const float* levels, int count) noexcept
{
    double sum = 0.0;
    const int n = std::clamp (count, 0, maxStages);
    for (int k = 0; k < n; ++k)
    {
        const auto& stage = stages[(size_t) k];
        if (! stage.active)
            continue;

        // Levels are measured against 0.775 and capped at 1, so a louder peak draws no more than a
        // full one.
        const double x = std::min (finiteOr (levels[k], 0.0) / 0.775, 1.0);
        auto& envelope = envelopes[(size_t) k];
        envelope += (x - envelope) * (x > envelope ? attack : release);
        sum += ((double) stage.levelDraw * envelope + (double) stage.idleDraw) * (double) stage.draw;
    }

    // With amount 1, sagDepth 8, a sum of 3 and 3 stages, depth is 0.8; 1 - 0.8 falls under the
    // floor, so the rail heads for 0.25.
    const double depth = 0.10 * std::clamp (amount, 0.0, 1.0) * std::clamp (sagDepth, 0.0, 8.0) * sum / std::max (stageCount, 1);
    railFactor += (std::max (1.0 - depth, railFloor) - railFactor) * railCoefficient;
}

void SupplySag::processBlock (const float* const* levels, int count, int numSamples) noexcept
{
    // The states live in locals for the block, so the per-sample chain never waits on memory.
    struct ActiveStage
    {
        const float* level;
        double levelDraw, idleDraw, draw;
        double envelope;
    };
    std::array<ActiveStage, maxStages> active {};
    int numActive = 0;
    for (int k = 0; k < std::clamp (count, 0, maxStages); ++k)
    {
        const auto& stage = stages[(size_t) k];
        if (stage.active)
            active[(size_t) numActive++] = { levels[k], stage.levelDraw, stage.idleDraw, stage.draw, envelopes[(size_t) k] };
    }

    // Grouped as process groups it, so both give the same rail to the last bit.
    const double scale = 0.10 * std::clamp (amount, 0.0, 1.0) * std::clamp (sagDepth, 0.0, 8.0);
    const int divisor = std::max (stageCount, 1);
    const double rise = attack, fall = release, settle = railCoefficient;
    double rail = railFactor;

    for (int i = 0; i < numSamples; ++i)
    {
        double sum = 0.0;
        for (int a = 0; a < numActive; ++a)
        {
            auto& stage = active[(size_t) a];
            const double x = std::min (finiteOr (stage.level[i], 0.0) / 0.775, 1.0);
            stage.envelope += (x - stage.envelope) * (x > stage.envelope ? rise : fall);
            sum += (stage.levelDraw * stage.envelope + stage.idleDraw) * stage.draw;
        }

        const double depth = scale * sum / divisor;
        rail += (std::max (1.0 - depth, railFloor) - rail) * settle;
    }

    railFactor = rail;
    numActive = 0;
    // Walks the stages in the same order as the gathering loop, so each envelope returns to its
    // own stage. Inactive stages keep their old envelope.
    for (int k = 0; k < std::clamp (count, 0, maxStages); ++k)
        if (stages[(size_t) k].active)
            envelopes[(size_t) k] = active[(size_t) numActive++].envelope;
}

void stageBleed (SupplySag& sag, int index, float* left, float* right, int numSamples) noexcept
{
    const double g = crosstalkGain (sag.amount, sag.stageCount);
    if (! (g > 0.0))
        return;

    auto& filter = sag.bleedFilters[(size_t) std::clamp (index, 0, SupplySag::numBoundaries - 1)];
    const double c = filter.coefficient;
    for (int i = 0; i < numSamples; ++i)
    {
        // Both inputs are copied before either output is written, so each channel receives the
        // other's dry signal and not one that already holds crosstalk.
        const double l = left[i];
        const double r = right != nullptr ? (double) right[i] : 0.0;
        filter.lowLeft += (l - filter.lowLeft) * c;
        filter.lowRight += (r - filter.lowRight) * c;
        left[i] = (float) (l + g * (r - filter.lowRight));
        if (right != nullptr)
            right[i] = (float) (r + g * (l - filter.lowLeft));
    }
}
} // namespace jx::strip
