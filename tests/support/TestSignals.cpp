/*
 * Generates repeatable test signals and measures buffers, with functions that keep no state
 * between calls. The measurements are defined for silence and for empty input too.
 */
#include "TestSignals.h"

#include <cmath>

namespace jx::test
{
juce::AudioBuffer<float> makeSine (int numChannels, int numSamples, double frequency, float amplitude,
                                   double sampleRate, int start)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        // The phase comes from the absolute index in double precision, so a call with start = 512
        // goes on where a 512-sample call from 0 ended.
        const auto value = (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * frequency
                                                          * (double) (start + i) / sampleRate));

        for (int ch = 0; ch < numChannels; ++ch)
            buffer.setSample (ch, i, value);
    }

    return buffer;
}

juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples, float amplitude, int seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    // One generator runs on from channel to channel, so the channels carry different noise.
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, amplitude * (2.0f * random.nextFloat() - 1.0f));

    return buffer;
}

juce::AudioBuffer<float> copyOf (const juce::AudioBuffer<float>& buffer)
{
    juce::AudioBuffer<float> copy;
    copy.makeCopyOf (buffer);
    return copy;
}

double rms (const float* samples, int numSamples)
{
    double sum = 0.0;

    for (int i = 0; i < numSamples; ++i)
        sum += (double) samples[i] * samples[i];

    // The divisor is at least 1, so an empty run gives 0 rather than 0 / 0.
    return std::sqrt (sum / juce::jmax (1, numSamples));
}

double rmsDb (const float* samples, int numSamples)
{
    // The floor of 1e-12 makes silence read -240 dB instead of minus infinity.
    return 20.0 * std::log10 (std::max (rms (samples, numSamples), 1.0e-12));
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;

    return true;
}
} // namespace jx::test
