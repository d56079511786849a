#pragma once

#include "shell/dsp/LinearRamp.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace jx
{
/**
    The power switch: off fades the output to the untouched input, then bypasses; on fades back
    in. Keeps the dry copy of each block for the fade (and for whoever needs the dry input).
*/
class PowerFade
{
public:
    void prepare (double rate, int maximumBlockSize, bool on, double fadeSeconds = 0.03);

    /** Sets the switch for this block; true when it is off and the fade has ended, so the block
        passes untouched. */
    bool bypasses (bool on);

    /** Copies channels 0..c-1 of the block before anything touches it. */
    void keepDry (const juce::AudioBuffer<float>& block, int numSamples, int numChannels);

    /** The fade between the kept dry block and the processed one; nothing while fully on. */
    void apply (juce::AudioBuffer<float>& block, int numSamples, int numChannels);

    const juce::AudioBuffer<float>& dry() const noexcept { return dryCopy; }

private:
    LinearRamp amount;
    juce::AudioBuffer<float> dryCopy;
    bool switchedOn = true;
};
} // namespace jx
