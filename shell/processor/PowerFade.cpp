/*
 * Crossfades between the input and the processed signal when the power switch changes. After
 * prepare, each block calls bypasses to set the target, keepDry before processing and apply after
 * it.
 */
#include "PowerFade.h"

namespace jx
{
void PowerFade::prepare (double rate, int maximumBlockSize, bool on, double fadeSeconds)
{
    amount.reset (rate, fadeSeconds);
    amount.setCurrentAndTargetValue (on ? 1.0f : 0.0f);
    switchedOn = on;
    // Two channels of the largest block are the limit for what keepDry and apply may be asked to
    // handle.
    dryCopy.setSize (2, juce::jmax (1, maximumBlockSize), false, true, false);
}

bool PowerFade::bypasses (bool on)
{
    switchedOn = on;
    amount.setTargetValue (on ? 1.0f : 0.0f);
    return ! on && ! amount.isSmoothing();
}

void PowerFade::keepDry (const juce::AudioBuffer<float>& block, int numSamples, int numChannels)
{
    for (int ch = 0; ch < numChannels; ++ch)
        dryCopy.copyFrom (ch, 0, block, ch, 0, numSamples);
}

void PowerFade::apply (juce::AudioBuffer<float>& block, int numSamples, int numChannels)
{
    if (switchedOn && ! amount.isSmoothing())
        return;

    for (int m = 0; m < numSamples; ++m)
    {
        // Taken once per sample position, so all channels share one mix and the ramp keeps its
        // length.
        const float a = amount.getNextValue();

        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* out = block.getWritePointer (ch);
            out[m] = (1.0f - a) * dryCopy.getReadPointer (ch)[m] + a * out[m];
        }
    }
}
} // namespace jx
