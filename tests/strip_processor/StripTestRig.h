#pragma once

#include "plugins/strip/processor/StripProcessor.h"
#include "tests/support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace jx::test
{
/** A strip processor driven the way a host drives it. */
struct StripRig
{
    void set (const juce::String& id, float plainValue) { host.set (id, plainValue); }
    float get (const juce::String& id) const { return host.get (id); }

    void prepare (double sampleRate = 48000.0, int blockSize = 512, int numChannels = 2)
    {
        ASSERT_TRUE (host.prepare (sampleRate, blockSize, numChannels));
    }

    /** Runs `buffer` through in place, in host blocks of `block` samples. */
    void run (juce::AudioBuffer<float>& buffer, int block)
    {
        for (int start = 0; start < buffer.getNumSamples(); start += block)
        {
            juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                           juce::jmin (block, buffer.getNumSamples() - start));
            host.processBlock (part);
        }
    }

    /** Every slot out, no crosstalk: the strip only delays its input. */
    void switchSlotsOut()
    {
        set ("prein", 0.0f);
        set ("eqin", 0.0f);
        set ("compin", 0.0f);
        set ("bleed", 0.0f);
    }

    std::unique_ptr<strip::StripProcessor> owned = std::make_unique<strip::StripProcessor>();
    strip::StripProcessor& processor = *owned;
    ProcessorHarness host { processor };
};

/** A steady sine on every channel, from sample `offset` of an endless one. */
inline juce::AudioBuffer<float> sine (int numChannels, int numSamples, double hz, float amplitude,
                                      double rate = 48000.0, long long offset = 0)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        const auto v = amplitude * (float) std::sin (2.0 * std::numbers::pi * hz * (double) (offset + i) / rate);
        for (int ch = 0; ch < numChannels; ++ch)
            buffer.setSample (ch, i, v);
    }
    return buffer;
}

inline float rmsDb (const juce::AudioBuffer<float>& buffer, int channel, int start, int count)
{
    return juce::Decibels::gainToDecibels (buffer.getRMSLevel (channel, start, count), -200.0f);
}
} // namespace jx::test
