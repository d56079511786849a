#pragma once

#include "plugins/mu/processor/VariMuProcessor.h"
#include "tests/support/ProcessorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

namespace jx::test
{
/** A variable-mu processor driven the way a host drives it. */
struct MuHarness
{
    void set (const juce::String& id, float plainValue) { host.set (id, plainValue); }
    void prepare (double sampleRate, int blockSize, int numChannels = 2) { host.prepare (sampleRate, blockSize, numChannels); }
    void process (juce::AudioBuffer<float>& buffer) { host.process (buffer); }

    /** Runs `seconds` of a 1 kHz sine of `amplitude` through, in prepared blocks; returns it. */
    juce::AudioBuffer<float> run (double seconds, float amplitude, int numChannels = 2)
    {
        auto buffer = makeSine (numChannels, (int) (seconds * host.rate), 1000.0, amplitude, host.rate);
        process (buffer);
        return buffer;
    }

    jx::mu::VariMuProcessor processor;
    ProcessorHarness host { processor };
};
} // namespace jx::test
