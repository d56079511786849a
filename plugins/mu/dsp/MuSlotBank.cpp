#include "MuSlotBank.h"

#include <algorithm>

namespace jx::mu
{
void MuSlotBank::prepare (double processRate, const MuSlotConfig& config, const MuSlotControls& controls,
                          float calibration)
{
    for (auto& s : stages)
        s.prepareForRate (processRate);

    active = 0;
    lastConfig = config;
    configs = { config, config };

    // Both slots hold the same identity and settings, so the second is a copy of the first
    // rather than another few seconds of settling.
    applySlotSettings (stage (0, 0), stage (0, 1), config, controls);
    stage (0, 0).settle();
    stage (0, 1).settle();
    stage (1, 0) = stage (0, 0);
    stage (1, 1) = stage (0, 1);

    crossfade = 1.0f;
    crossfadeIncrement = 1.0 / (crossfadeSeconds * processRate);
    calibrationRamp.reset (processRate, calibrationRampSeconds);
    calibrationRamp.setCurrentAndTargetValue (calibration);
    peakGridCurrent = 0.0;

    settledStages = stages;
    preparedConfig = config;
}

void MuSlotBank::reset() noexcept
{
    stages = settledStages;
    active = 0;
    lastConfig = preparedConfig;
    configs = { preparedConfig, preparedConfig };
    crossfade = 1.0f;
    calibrationRamp.setCurrentAndTargetValue (calibrationRamp.getTargetValue());
    peakGridCurrent = 0.0;
}

void MuSlotBank::select (const MuSlotConfig& config) noexcept
{
    if (config == lastConfig)
        return;

    lastConfig = config;
    const int other = active ^ 1;

    // Undone within the fade: the running crossfade turns back.
    if (crossfade < 1.0f && configs[(std::size_t) other] == config)
    {
        active = other;
        crossfade = 1.0f - crossfade;
        return;
    }

    if (configs[(std::size_t) active] == config)
        return;

    // The new slot starts from the exact state of the one heard most right now.
    const int source = crossfade < 0.5f ? other : active;
    const int target = source ^ 1;

    stage (target, 0) = stage (source, 0);
    stage (target, 1) = stage (source, 1);
    configs[(std::size_t) target] = config;

    active = target;
    crossfade = 0.0f;
}

void MuSlotBank::applySettings (const MuSlotControls& controls) noexcept
{
    applySlotSettings (stage (active, 0), stage (active, 1), configs[(std::size_t) active], controls);

    if (crossfade < 1.0f)
    {
        const int other = active ^ 1;
        applySlotSettings (stage (other, 0), stage (other, 1), configs[(std::size_t) other], controls);
    }
}

void MuSlotBank::runSlot (int slot, const Pair* in, Pair* out, const double* supplies, int numSamples,
                          bool stereo) noexcept
{
    auto& l = stage (slot, 0);
    std::array<DoublePair, chunkSize> x, y, gains;

    if (! stereo)
    {
        // A mono bus runs the first stage of the slot alone, scaled back by its small-signal
        // gain as it stands after each sample, so the unit is at unity when idle.
        for (int i = 0; i < numSamples; ++i)
            x[(std::size_t) i] = splat (in[i].left);

        const DoublePair grid = MuStage::processPairRun (l, l, x.data(), y.data(), gains.data(), supplies, numSamples, false);
        peakGridCurrent = std::max (peakGridCurrent, grid[0]);
        double gainFormed = 1.0, reciprocal = 1.0;

        for (int i = 0; i < numSamples; ++i)
        {
            const double gain = i + 1 < numSamples ? gains[(std::size_t) i + 1][0] : l.smallSignalGain;

            if (i == 0 || gain != gainFormed)
            {
                gainFormed = gain;
                reciprocal = gain > 0.0 ? 1.0 / gain : 1.0;
            }

            const double scaled = y[(std::size_t) i][0] * reciprocal;
            out[i] = { scaled, scaled };
        }

        return;
    }

    // A stereo slot steps as one run with its state in registers. Linked: both channels share
    // the deeper control voltage from the next sample on.
    auto& r = stage (slot, 1);
    const int channelMode = configs[(std::size_t) slot].channelMode;
    const bool midSide = channelMode == 2;

    for (int i = 0; i < numSamples; ++i)
        x[(std::size_t) i] = midSide ? pairOf ((in[i].right + in[i].left) * 0.5, (in[i].left - in[i].right) * 0.5)
                                     : pairOf (in[i].left, in[i].right);

    const DoublePair grid = MuStage::processPairRun (l, r, x.data(), y.data(), gains.data(), supplies, numSamples,
                                                     channelMode == 0);
    peakGridCurrent = std::max ({ peakGridCurrent, grid[0], grid[1] });

    // Each stage is scaled back by its own small-signal gain, so the unit is at unity when idle.
    // The gains move only while the bias glides: their reciprocals are formed again only then.
    DoublePair gainsFormed = splat (1.0), reciprocals = splat (1.0);

    for (std::size_t i = 0; i < (std::size_t) numSamples; ++i)
    {
        if (i == 0 || (gains[i][0] != gainsFormed[0]) || (gains[i][1] != gainsFormed[1]))
        {
            gainsFormed = gains[i];
            reciprocals = gainsFormed > 0.0 ? 1.0 / gainsFormed : splat (1.0);
        }

        const DoublePair scaled = y[i] * reciprocals;
        out[i] = midSide ? Pair { scaled[0] + scaled[1], scaled[0] - scaled[1] } : Pair { scaled[0], scaled[1] };
    }
}

void MuSlotBank::process (float* left, float* right, int numSamples, const float* supply, int numSupply,
                          int factor) noexcept
{
    peakGridCurrent = 0.0;
    const bool stereo = right != nullptr;
    const int perFactor = std::max (1, factor);
    const int lastSupply = std::max (0, numSupply - 1);

    std::array<Pair, chunkSize> in, out, fading;
    std::array<double, chunkSize> supplies, drive, mix;

    // The supply is read once per base-rate sample: m / perFactor, counted instead of divided.
    int supplyIndex = 0, supplyPhase = 0;

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const int n = std::min (chunkSize, numSamples - start);

        for (int i = 0; i < n; ++i)
        {
            const int m = start + i;
            supplies[(std::size_t) i] = numSupply > 0 ? (double) supply[std::min (supplyIndex, lastSupply)] : 1.0;

            if (++supplyPhase == perFactor)
            {
                supplyPhase = 0;
                ++supplyIndex;
            }

            const double c2 = 2.0 * (double) calibrationRamp.getNextValue();
            drive[(std::size_t) i] = c2;
            const double inL = (double) left[m] * c2;
            in[(std::size_t) i] = { inL, stereo ? (double) right[m] * c2 : inL };
        }

        // The fading slot runs only for the samples the crossfade still covers.
        int fadeSamples = 0;

        while (fadeSamples < n && crossfade < 1.0f)
        {
            mix[(std::size_t) fadeSamples++] = (double) crossfade;
            crossfade = (float) std::min ((double) crossfade + crossfadeIncrement, 1.0);
        }

        runSlot (active, in.data(), out.data(), supplies.data(), n, stereo);

        if (fadeSamples > 0)
        {
            runSlot (active ^ 1, in.data(), fading.data(), supplies.data(), fadeSamples, stereo);

            for (std::size_t i = 0; i < (std::size_t) fadeSamples; ++i)
            {
                out[i].left = (out[i].left - fading[i].left) * mix[i] + fading[i].left;
                out[i].right = (out[i].right - fading[i].right) * mix[i] + fading[i].right;
            }
        }

        for (int i = 0; i < n; ++i)
        {
            const DoublePair back = pairOf (out[(std::size_t) i].left, out[(std::size_t) i].right) / drive[(std::size_t) i];
            left[start + i] = (float) back[0];

            if (stereo)
                right[start + i] = (float) back[1];
        }
    }
}

MuBankMeters MuSlotBank::meters() const noexcept
{
    const auto& l = stage (active, 0);
    const auto& r = stage (active, 1);

    MuBankMeters m;
    m.gainReductionDb = std::max ({ 0.0, -l.gainReductionDb(), -r.gainReductionDb() });
    m.controlVolts = std::max (l.sidechain.c1Volts, r.sidechain.c1Volts);
    m.peakGridCurrent = peakGridCurrent;
    return m;
}
} // namespace jx::mu
