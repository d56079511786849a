#include "DeltaMonitor.h"

namespace jx
{
void DeltaMonitor::prepare (double rate, int maximumBlockSize, float latencySamples, bool on, double fadeSeconds)
{
    const int n = juce::jmax (1, maximumBlockSize);
    amount.reset (rate, fadeSeconds);
    amount.setCurrentAndTargetValue (on ? 1.0f : 0.0f);
    copy.setSize (2, n, false, true, false);
    delay.prepare ({ rate, (juce::uint32) n, 2 });
    delay.setDelay (latencySamples);
}

void DeltaMonitor::capture (const juce::AudioBuffer<float>& block, int numSamples, int numChannels)
{
    for (int ch = 0; ch < numChannels; ++ch)
        copy.copyFrom (ch, 0, block, ch, 0, numSamples);
}

void DeltaMonitor::apply (juce::AudioBuffer<float>& block, int numSamples, int numChannels, bool on)
{
    constexpr float audible = 1.0e-4f;
    amount.setTargetValue (on ? 1.0f : 0.0f);

    for (int m = 0; m < numSamples; ++m)
    {
        const float d = amount.getNextValue();

        for (int ch = 0; ch < numChannels; ++ch)
        {
            // The delay runs on every sample so it is filled when delta is switched on.
            delay.pushSample (ch, copy.getReadPointer (ch)[m]);
            const float q = delay.popSample (ch);

            if (d > audible)
                block.getWritePointer (ch)[m] -= q * d;
        }
    }
}
} // namespace jx
