/*
 * Counts the heap allocations made inside processBlock and expects none, for every registered
 * plug-in. Each scenario prepares a new instance for blocks of 256 and plays 60 host blocks
 * through it. A counter lives only around the processing call, so preparing, copying input and
 * moving parameters stay out of the sum. The last test checks the counter itself, since one that
 * saw nothing would let every plug-in pass.
 */
#include "ConformanceTest.h"

#include "tests/support/AllocationCounter.h"

namespace jx::test
{
namespace
{
struct Scenario
{
    const char* label;
    double rate;
    int channels;
    int hostBlock;            // against a prepared block of 256
    bool togglesPower;        // every seventh block
    bool movesParameters;     // every parameter somewhere new before every block
};

// 896 samples are 3.5 prepared blocks, and 300 are one block and 44 samples over.
const Scenario scenarios[] {
    { "stereo", 48000.0, 2, 256, false, false },
    { "mono", 96000.0, 1, 256, false, false },
    { "long blocks", 44100.0, 2, 896, false, false },
    { "power toggling", 48000.0, 2, 256, true, false },
    { "moving parameters", 48000.0, 2, 300, false, true },
};

/** Every parameter to a new place on its travel, as a host's automation lanes would. */
void moveParameters (juce::AudioProcessor& processor, juce::Random& random)
{
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (random.nextFloat());
}

long allocationsWhileProcessing (const RegisteredPlugin& plugin, const Scenario& scenario)
{
    PluginInstance instance { plugin };
    // EXPECT is used because GoogleTest's ASSERT macros need a function returning void.
    EXPECT_TRUE (instance.host.prepare (scenario.rate, 256, scenario.channels));

    const auto input = makeSine (scenario.channels, scenario.hostBlock, 440.0, 0.5f, scenario.rate);
    juce::AudioBuffer<float> buffer (scenario.channels, scenario.hostBlock);
    juce::MidiBuffer midi;
    juce::Random random (3);
    long counted = 0;

    for (int b = 0; b < 60; ++b)
    {
        // Processing overwrites the buffer in place, so the input is restored each time.
        for (int ch = 0; ch < scenario.channels; ++ch)
            buffer.copyFrom (ch, 0, input, ch, 0, scenario.hostBlock);

        // Flips at blocks 6, 13 and so on up to 55, eight times in all.
        if (scenario.togglesPower && b % 7 == 6)
            instance.host.set ("power", instance.host.get ("power") > 0.5f ? 0.0f : 1.0f);

        if (scenario.movesParameters)
            moveParameters (*instance.processor, random);

        const AllocationCounter counter;
        instance.processor->processBlock (buffer, midi);
        counted += counter.count();
    }

    return counted;
}
} // namespace

class AllocationTest : public PluginTest {};

TEST_P (AllocationTest, ProcessBlockNeverAllocates)
{
    const bool hasPower = spec().find ("power") != nullptr;

    for (const auto& scenario : scenarios)
    {
        if (scenario.togglesPower && ! hasPower)
            continue;

        EXPECT_EQ (allocationsWhileProcessing (plugin(), scenario), 0) << scenario.label;
    }
}

JX_INSTANTIATE_FOR_EVERY_PLUGIN (AllocationTest);

TEST (AllocationCounter, SeesOperatorNewAndTheFrameworksHeapBlocks)
{
    long count = 0;
    {
        const AllocationCounter counter;
        auto numbers = std::make_unique<int[]> (7);
        juce::HeapBlock<float> samples (64);
        // Read before the expectations, which might allocate themselves.
        count = counter.count();
        EXPECT_NE (numbers.get(), nullptr);
        EXPECT_NE (samples.get(), nullptr);
    }
    EXPECT_EQ (count, 2);
}
} // namespace jx::test
