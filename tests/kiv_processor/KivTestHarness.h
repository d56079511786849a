#pragma once

#include "plugins/kiv/processor/JxKivAudioProcessor.h"
#include "tests/support/ProcessorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

namespace jx::test
{
/** A program-EQ processor driven the way a host drives it (on the heap: three engines). */
struct KivHarness
{
    void set (const juce::String& id, float plainValue) { host.set (id, plainValue); }
    void prepare (double sampleRate = 48000.0, int blockSize = 512, int numChannels = 2)
    {
        ASSERT_TRUE (host.prepare (sampleRate, blockSize, numChannels));
    }
    void process (juce::AudioBuffer<float>& buffer) { host.process (buffer); }

    /** Runs a copy of `input` through; returns the output. */
    juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& input)
    {
        auto buffer = copyOf (input);
        process (buffer);
        return buffer;
    }

    std::unique_ptr<jx::kiv::JxKivAudioProcessor> owned = std::make_unique<jx::kiv::JxKivAudioProcessor>();
    jx::kiv::JxKivAudioProcessor& processor = *owned;
    ProcessorHarness host { processor };
};

/** Largest absolute difference of one channel of two buffers over [from, end). */
inline float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channel, int from = 0)
{
    float worst = 0.0f;
    for (int i = from; i < a.getNumSamples(); ++i)
        worst = std::max (worst, std::abs (a.getSample (channel, i) - b.getSample (channel, i)));
    return worst;
}
} // namespace jx::test
