#pragma once

#include "plugins/fet/processor/FetCompProcessor.h"
#include "tests/support/ProcessorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

using namespace jx::fet;

namespace jx::test
{
/** A FET processor driven the way a host drives it: plain parameter values in, blocks through. */
class FetHarness
{
public:
    /** Sets a parameter to a plain value, as automation would. */
    void set (const juce::String& id, float plainValue) { host.set (id, plainValue); }
    float get (const juce::String& id) const { return processor.rawParameter (id)->load(); }

    void prepare (double sampleRate, int blockSize, int numChannels = 2) { host.prepare (sampleRate, blockSize, numChannels); }

    /** Runs the whole buffer through in host blocks of the prepared size. */
    void process (juce::AudioBuffer<float>& buffer) { host.process (buffer); }

    /** Runs one host block of whatever length the buffer has. */
    void processBlock (juce::AudioBuffer<float>& buffer) { host.processBlock (buffer); }

    FetCompProcessor processor;

private:
    ProcessorHarness host { processor };
};
} // namespace jx::test
