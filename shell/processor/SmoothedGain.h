#pragma once

#include "shell/dsp/LinearRamp.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace jx
{
/** A linear gain that ramps to each new target and multiplies channels 0..c-1 sample by sample
    (input and output trims, makeup gains). */
class SmoothedGain
{
public:
    void reset (double rate, double rampSeconds, float gain)
    {
        smoothed.reset (rate, rampSeconds);
        smoothed.setCurrentAndTargetValue (gain);
    }

    void jumpTo (float gain) { smoothed.setCurrentAndTargetValue (gain); }

    void apply (juce::AudioBuffer<float>& buffer, int numSamples, int numChannels, float targetGain)
    {
        // A gain that is not finite is ignored; one left over from before is left behind at once.
        if (! std::isfinite (smoothed.getCurrentValue()))
            smoothed.setCurrentAndTargetValue (std::isfinite (targetGain) ? targetGain : 1.0f);
        else if (std::isfinite (targetGain))
            smoothed.setTargetValue (targetGain);

        if (! smoothed.isSmoothing())
        {
            // At rest every sample takes the same gain: one vector multiply per channel.
            const float g = smoothed.getTargetValue();
            for (int ch = 0; ch < numChannels; ++ch)
                juce::FloatVectorOperations::multiply (buffer.getWritePointer (ch), g, numSamples);
            return;
        }

        for (int m = 0; m < numSamples; ++m)
        {
            const float g = smoothed.getNextValue();

            for (int ch = 0; ch < numChannels; ++ch)
                buffer.getWritePointer (ch)[m] *= g;
        }
    }

    float current() const noexcept { return smoothed.getCurrentValue(); }

private:
    LinearRamp smoothed;
};
} // namespace jx
