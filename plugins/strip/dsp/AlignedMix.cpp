/*
 * Blends a chain's output with its delayed input and can then subtract that input again, each
 * under a ramp that moves per sample. In a block, mix goes before delta, because the delta's gain
 * target is taken from the mix ramp's current value.
 */
#include "AlignedMix.h"

#include "shell/dsp/ExactlyEqual.h"

namespace jx::strip
{
namespace
{
constexpr double mixSeconds = 0.05;
constexpr double deltaSeconds = 0.03;
constexpr double deltaGainSeconds = 0.05;
} // namespace

void AlignedMix::prepare (double sampleRate, float wet, bool deltaOn, float stagesGain) noexcept
{
    // Set before the delta gain, since deltaGain reads this ramp.
    mixRamp.resetTo (sampleRate, mixSeconds, wet);
    deltaRamp.resetTo (sampleRate, deltaSeconds, deltaOn ? 1.0f : 0.0f);
    deltaGainRamp.resetTo (sampleRate, deltaGainSeconds, deltaGain (stagesGain));
}

float AlignedMix::deltaGain (float stagesGain) const noexcept
{
    const float m = mixRamp.getCurrentValue();
    // The dry signal's level within the mix: m = 0.5 with a stages' gain of 2 gives 1.5.
    return m * stagesGain + (1.0f - m);
}

void AlignedMix::mix (float* const* channels, const float* const* dry, int numChannels, int numSamples,
                      float wet) noexcept
{
    mixRamp.setTargetValue (wet);
    if (! mixRamp.isSmoothing() && exactlyEqual (mixRamp.getCurrentValue(), 1.0f))
        return;

    for (int i = 0; i < numSamples; ++i)
    {
        const float m = mixRamp.getNextValue();
        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch][i] = (1.0f - m) * dry[ch][i] + m * channels[ch][i];
    }
}

void AlignedMix::delta (float* const* channels, const float* const* dry, int numChannels, int numSamples, bool on,
                        float stagesGain) noexcept
{
    deltaRamp.setTargetValue (on ? 1.0f : 0.0f);
    deltaGainRamp.setTargetValue (deltaGain (stagesGain));

    if (! deltaRamp.isSmoothing() && deltaRamp.getCurrentValue() <= 1.0e-4f)
    {
        // Nothing is subtracted, but the gain keeps gliding, so it isn't stale when the switch
        // comes on.
        deltaGainRamp.skip (numSamples);
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const float w = deltaRamp.getNextValue();
        const float v = deltaGainRamp.getNextValue();
        if (w > 1.0e-4f)
            for (int ch = 0; ch < numChannels; ++ch)
                channels[ch][i] -= w * v * dry[ch][i];
    }
}
} // namespace jx::strip
