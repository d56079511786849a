/*
 * Subtracts a delayed copy of the block from the processed block, with a ramp fading the
 * subtraction in and out. capture() has to run before the engines change the block, and apply()
 * after them with the same sample count. Both share one two-channel copy, which apply() delays in
 * place, so each block needs a fresh capture.
 */
#include "DeltaMonitor.h"

namespace jx
{
namespace
{
constexpr int maximumDelay = 8192;   // samples at the host rate
}

void DeltaMonitor::prepare (double rate, int maximumBlockSize, float latencySamples, bool on, double fadeSeconds)
{
    const int n = juce::jmax (1, maximumBlockSize);
    amount.reset (rate, fadeSeconds);
    amount.setCurrentAndTargetValue (on ? 1.0f : 0.0f);
    copy.setSize (2, n, false, true, false);
    delay.prepare (FractionalDelay::Interpolation::linear, 2, n, latencySamples, maximumDelay);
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
    numChannels = juce::jmin (numChannels, copy.getNumChannels());

    // The delay runs on every block so it is filled when delta is switched on.
    for (int ch = 0; ch < numChannels; ++ch)
        delay.process (ch, copy.getReadPointer (ch), copy.getWritePointer (ch), numSamples);

    for (int m = 0; m < numSamples; ++m)
    {
        // One ramp step per sample serves every channel, and it is taken even when nothing is
        // subtracted, so a fade keeps its length.
        const float d = amount.getNextValue();

        if (d > audible)
            for (int ch = 0; ch < numChannels; ++ch)
                block.getWritePointer (ch)[m] -= copy.getReadPointer (ch)[m] * d;
    }
}
} // namespace jx
