#pragma once

#include "tests/support/AllocationCounter.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace jx::test
{
/** A processor's allocation run: the rate and layout it plays at, the host block (longer than the
    prepared 256 where it says so) and the settings made before it is prepared. */
struct AllocationCase
{
    const char* label;
    double rate;
    int channels;
    int hostBlock;
    std::vector<std::pair<const char*, float>> settings;
};

/** Names a parameterised allocation case by its label. */
inline std::string allocationCaseName (const ::testing::TestParamInfo<AllocationCase>& info)
{
    return info.param.label;
}

/**
    Plays `blocks` host blocks of a sine through an already prepared processor and returns how many
    allocations its processBlock made. `beforeBlock` runs ahead of each block, uncounted, so a test
    can move parameters mid-run.
*/
inline long allocationsOverRun (juce::AudioProcessor& processor, double rate, int channels, int hostBlock, int blocks,
                                const std::function<void (int block)>& beforeBlock)
{
    auto input = makeSine (channels, hostBlock, 440.0, 0.5f, rate);
    juce::AudioBuffer<float> buffer (channels, hostBlock);
    juce::MidiBuffer midi;
    long counted = 0;

    for (int b = 0; b < blocks; ++b)
    {
        for (int ch = 0; ch < channels; ++ch)
            buffer.copyFrom (ch, 0, input, ch, 0, hostBlock);

        beforeBlock (b);

        AllocationCounter counter;
        processor.processBlock (buffer, midi);
        counted += counter.count();
    }

    return counted;
}
} // namespace jx::test
