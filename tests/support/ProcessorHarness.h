#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace jx::test
{
/** Any processor driven the way a host drives it: plain parameter values in, blocks through. */
class ProcessorHarness
{
public:
    explicit ProcessorHarness (juce::AudioProcessor& processorToDrive);

    /** The parameter with that ID, or null. */
    juce::RangedAudioParameter* parameter (const juce::String& id) const;

    /** Sets a parameter to a plain value (a choice's index), as automation would; an unknown ID
        fails the calling test. */
    void set (const juce::String& id, float plainValue);

    /** The plain value of a parameter (a choice's index). */
    float get (const juce::String& id) const;

    /** Sets the layout (mono or stereo in and out), rate and block size and prepares; false when
        the processor refuses the layout. */
    bool prepare (double sampleRate, int blockSize, int numChannels = 2);

    /** Runs the whole buffer through in host blocks of the prepared size. */
    void process (juce::AudioBuffer<float>& buffer);

    /** Runs one host block of whatever length the buffer has, under the callback lock as a
        host's wrapper does. */
    void processBlock (juce::AudioBuffer<float>& buffer);

    juce::AudioProcessor& processor;
    double rate = 48000.0;
    int blockSize = 512;
};
} // namespace jx::test
