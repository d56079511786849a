#pragma once

#include "plugins/vz/processor/JxVzAudioProcessor.h"
#include "tests/support/ProcessorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

namespace jx::test
{
/** A versatile-EQ processor driven the way a host drives it. */
struct VzHarness
{
    void set (const juce::String& id, float plainValue) { host.set (id, plainValue); }
    void prepare (double sampleRate = 48000.0, int blockSize = 512, int numChannels = 2)
    {
        ASSERT_TRUE (host.prepare (sampleRate, blockSize, numChannels));
    }

    /** Runs a copy of `input` through in blocks of `block`; returns the output. */
    juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& input, int block = 512)
    {
        auto buffer = copyOf (input);
        for (int start = 0; start < buffer.getNumSamples(); start += block)
        {
            juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                           juce::jmin (block, buffer.getNumSamples() - start));
            host.process (part);
        }
        return buffer;
    }

    std::unique_ptr<jx::vz::JxVzAudioProcessor> owned = std::make_unique<jx::vz::JxVzAudioProcessor>();
    jx::vz::JxVzAudioProcessor& processor = *owned;
    ProcessorHarness host { processor };
};
} // namespace jx::test
