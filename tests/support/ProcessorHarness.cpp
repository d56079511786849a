/*
 * Drives one processor through the calls a host makes. prepare() fixes the layout, rate and block
 * size; process() then cuts a longer buffer into blocks of that size and passes each to
 * processBlock(). Parameters are found by ID and converted between plain values and the
 * framework's 0 to 1 range. The harness holds only a reference, so the processor must outlive it.
 */
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

namespace jx::test
{
ProcessorHarness::ProcessorHarness (juce::AudioProcessor& processorToDrive)
    : processor (processorToDrive)
{
}

juce::RangedAudioParameter* ProcessorHarness::parameter (const juce::String& id) const
{
    for (auto* candidate : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (candidate))
            if (ranged->getParameterID() == id)
                return ranged;

    return nullptr;
}

void ProcessorHarness::set (const juce::String& id, float plainValue)
{
    auto* target = parameter (id);
    // The assertion leaves only set(); the calling test runs on with the failure recorded.
    ASSERT_NE (target, nullptr) << "no parameter " << id;
    target->setValueNotifyingHost (target->convertTo0to1 (plainValue));
}

float ProcessorHarness::get (const juce::String& id) const
{
    auto* target = parameter (id);
    EXPECT_NE (target, nullptr) << "no parameter " << id;
    return target != nullptr ? target->convertFrom0to1 (target->getValue()) : 0.0f;
}

bool ProcessorHarness::prepare (double sampleRate, int newBlockSize, int numChannels)
{
    rate = sampleRate;
    blockSize = newBlockSize;

    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);

    if (! processor.setBusesLayout (layout))
        return false;

    // Layout, rate and block size are in place before prepareToPlay, so the processor can already
    // query them while it prepares.
    processor.setRateAndBufferSizeDetails (sampleRate, newBlockSize);
    processor.prepareToPlay (sampleRate, newBlockSize);
    return true;
}

void ProcessorHarness::process (juce::AudioBuffer<float>& buffer)
{
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        // The last block may be shorter: 1200 samples in blocks of 512 run as 512, 512 and 176.
        const int n = juce::jmin (blockSize, buffer.getNumSamples() - start);
        // A view of the buffer's own channels, not a copy, so the output lands in place.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
        processBlock (block);
    }
}

void ProcessorHarness::processBlock (juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    const juce::ScopedLock lock (processor.getCallbackLock());
    processor.processBlock (buffer, midi);
}
} // namespace jx::test
