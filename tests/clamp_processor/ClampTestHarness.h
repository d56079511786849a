#pragma once

#include "plugins/clamp/processor/ClampProcessor.h"
#include "tests/support/ProcessorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

namespace jx::test
{
/** A three-slot compressor driven the way a host drives it. */
struct ClampHarness
{
    void set (const juce::String& id, float plainValue) { host.set (id, plainValue); }
    bool prepare (double sampleRate, int blockSize, int numChannels = 2) { return host.prepare (sampleRate, blockSize, numChannels); }
    void process (juce::AudioBuffer<float>& buffer) { host.process (buffer); }

    /** Runs `seconds` of a sine of `amplitude` through, in prepared blocks; returns it. */
    juce::AudioBuffer<float> run (double seconds, float amplitude, double frequency = 1000.0, int numChannels = 2)
    {
        auto buffer = makeSine (numChannels, (int) (seconds * host.rate), frequency, amplitude, host.rate, played);
        played += buffer.getNumSamples();
        process (buffer);
        return buffer;
    }

    strip::CompSlotControls controls (int slot, float rail = 1.0f) const
    {
        strip::CompSlotControls c;
        processor.readControls (slot, c, rail);
        return c;
    }

    clamp::ClampProcessor processor;
    ProcessorHarness host { processor };
    int played = 0;
};

/** The largest step between neighbouring samples of a channel, from `from` on. */
inline float largestStep (const juce::AudioBuffer<float>& buffer, int channel, int from = 1)
{
    const auto* x = buffer.getReadPointer (channel);
    float largest = 0.0f;
    for (int i = std::max (1, from); i < buffer.getNumSamples(); ++i)
        largest = std::max (largest, std::abs (x[i] - x[i - 1]));
    return largest;
}
} // namespace jx::test
