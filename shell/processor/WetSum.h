#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace jx
{
/**
    For an engine that returns only its wet signal (echoes, reverbs): the engine runs on a copy
    of the slice, and its result is added to the slice, whose own signal passes at unity as the
    dry path. The scratch is sized once for the frame's largest slice.
*/
class WetSum
{
public:
    void prepare (int numChannels, int maximumBlockSize)
    {
        scratch.setSize (juce::jmax (1, numChannels), juce::jmax (1, maximumBlockSize), false, true, false);
    }

    /** engine.process (channels, numChannels, numSamples) turns the copy into the wet signal. */
    template <typename Engine>
    void run (Engine& engine, juce::AudioBuffer<float>& slice, int numSamples, int numChannels) noexcept
    {
        // The frame slices host blocks to the prepared size, so the scratch always fits.
        numSamples = juce::jmin (numSamples, scratch.getNumSamples());
        numChannels = juce::jmin (numChannels, scratch.getNumChannels(), slice.getNumChannels());

        for (int ch = 0; ch < numChannels; ++ch)
            scratch.copyFrom (ch, 0, slice, ch, 0, numSamples);

        engine.process (scratch.getArrayOfWritePointers(), numChannels, numSamples);

        for (int ch = 0; ch < numChannels; ++ch)
            slice.addFrom (ch, 0, scratch, ch, 0, numSamples);
    }

private:
    juce::AudioBuffer<float> scratch;
};
} // namespace jx
