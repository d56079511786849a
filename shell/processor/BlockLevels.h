#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace jx
{
/** Level meters read nothing below this. */
inline constexpr float meterFloorDb = -70.0f;

/** The block's peak over all channels in dBFS, floored at -70 (also for silence). */
inline float peakDb (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    return juce::Decibels::gainToDecibels (buffer.getMagnitude (0, numSamples), meterFloorDb);
}

/** The mean over channels 0..numChannels-1 of each channel's mean square; a channel the buffer
    does not have counts as silence. */
inline double meanSquare (const juce::AudioBuffer<float>& buffer, int numSamples, int numChannels)
{
    double sum = 0.0;

    for (int ch = 0; ch < juce::jmin (numChannels, buffer.getNumChannels()); ++ch)
    {
        const double rms = buffer.getRMSLevel (ch, 0, numSamples);
        sum += rms * rms;
    }

    return sum / juce::jmax (1, numChannels);
}
} // namespace jx
