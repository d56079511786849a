#pragma once

#include "plugins/pre/processor/PreampProcessor.h"
#include "tests/support/ProcessorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

namespace jx::test
{
/** A preamp processor driven the way a host drives it. */
struct PreampHarness
{
    void set (const juce::String& id, float plainValue) { host.set (id, plainValue); }
    void prepare (double sampleRate, int blockSize, int numChannels = 2) { host.prepare (sampleRate, blockSize, numChannels); }
    void process (juce::AudioBuffer<float>& buffer) { host.process (buffer); }

    /** `seconds` of a sine at `amplitude` through the processor; returns the output. */
    juce::AudioBuffer<float> run (double seconds, float amplitude, double frequency = 1000.0, int channels = 2)
    {
        auto buffer = makeSine (channels, (int) (seconds * host.rate), frequency, amplitude, host.rate, position);
        position += buffer.getNumSamples();
        host.process (buffer);
        return buffer;
    }

    pre::PreampProcessor processor;
    ProcessorHarness host { processor };
    int position = 0;
};

/** RMS in dB of the last `fraction` of channel 0. */
inline double tailDb (const juce::AudioBuffer<float>& buffer, double fraction = 0.5)
{
    const int n = buffer.getNumSamples();
    const int from = (int) (n * (1.0 - fraction));
    return rmsDb (buffer.getReadPointer (0, from), n - from);
}
} // namespace jx::test
