#pragma once

#include "plugins/ostrel/processor/CurveCompProcessor.h"
#include "tests/support/ProcessorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

namespace jx::test
{
/** A curve-compressor processor driven the way a host drives it. */
struct OstrelHarness
{
    ostrel::CurveCompProcessor processor;
    ProcessorHarness host { processor };

    void set (const juce::String& id, float plainValue) { host.set (id, plainValue); }
    void prepare (double rate, int blockSize, int channels = 2) { ASSERT_TRUE (host.prepare (rate, blockSize, channels)); }
    void process (juce::AudioBuffer<float>& buffer) { host.process (buffer); }

    /** Runs a sine of this many samples through and returns it. */
    juce::AudioBuffer<float> run (int numSamples, float amplitude = 0.5f, int channels = 2, double hz = 440.0)
    {
        auto buffer = makeSine (channels, numSamples, hz, amplitude, host.rate);
        host.process (buffer);
        return buffer;
    }
};
} // namespace jx::test
