#pragma once

#include "plugins/opto/processor/OptolithAudioProcessor.h"
#include "tests/support/ProcessorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

namespace jx::test
{
/** An optical compressor driven the way a host drives it. */
struct OptoHarness
{
    opto::OptolithAudioProcessor processor;
    ProcessorHarness host { processor };

    void set (const juce::String& id, float plainValue) { host.set (id, plainValue); }
    void prepare (double rate = 48000.0, int blockSize = 512, int channels = 2) { ASSERT_TRUE (host.prepare (rate, blockSize, channels)); }

    /** Seconds of a 1 kHz sine at the amplitude through the plug-in; returns the output. */
    juce::AudioBuffer<float> run (double seconds, float amplitude, int channels = 2, double hz = 1000.0)
    {
        auto buffer = makeSine (channels, (int) (seconds * host.rate), hz, amplitude, host.rate);
        host.process (buffer);
        return buffer;
    }

    const opto::OptoSlotPair& slots() const { return processor.getSlots(); }
};
} // namespace jx::test
