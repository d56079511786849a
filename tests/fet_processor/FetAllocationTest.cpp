/*
 * Counts heap allocations while the FET processor runs and expects none. Each case applies its
 * settings, prepares, then plays blocks through allocationsOverRun with a model change part-way. A
 * separate test shows that the counter does register allocations, without which a count of zero
 * would prove nothing.
 */
#include "FetTestHarness.h"
#include "tests/support/AllocationRun.h"

using namespace jx::fet;

namespace jx::test
{
namespace
{
class FetAllocation : public ::testing::TestWithParam<AllocationCase> {};
} // namespace

TEST_P (FetAllocation, ProcessBlockNeverAllocates)
{
    const auto& c = GetParam();
    FetHarness harness;

    for (const auto& [id, value] : c.settings)
        harness.set (id, value);

    // 256 is announced whatever the case's host block, so the 700 and 1500 sample cases hand over
    // blocks longer than the processor was prepared for.
    harness.prepare (c.rate, 256, c.channels);

    const auto counted = allocationsOverRun (harness.processor, c.rate, c.channels, c.hostBlock, 50, [&] (int block) {
        if (block == 20)   // a structural change mid-run: crossfade to a rebuilt circuit
            harness.set ("model", 1.0f);
    });

    EXPECT_EQ (counted, 0);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, FetAllocation,
    ::testing::Values (AllocationCase { "stereo48k", 48000.0, 2, 256, {} },
                       AllocationCase { "stereoLongBlocks", 48000.0, 2, 1500, {} },
                       AllocationCase { "mono96k", 96000.0, 1, 256, {} },
                       AllocationCase { "everythingOn", 44100.0, 2, 700,
                                        { { "delta", 1.0f }, { "sclisten", 1.0f }, { "autogain", 2.0f },
                                          { "mix", 50.0f }, { "gateon", 1.0f }, { "limiter", 1.0f } } },
                       AllocationCase { "powerOff", 48000.0, 2, 256, { { "power", 0.0f } } }),
    allocationCaseName);

TEST (FetAllocationCounter, SeesOperatorNewAndTheFrameworksHeapBlocks)
{
    long count = 0;
    {
        AllocationCounter counter;
        auto numbers = std::make_unique<int[]> (7);
        juce::HeapBlock<float> samples (64);
        // Read before the EXPECT lines, so nothing they do can add to it: one array from operator
        // new plus one HeapBlock make 2.
        count = counter.count();
        EXPECT_NE (numbers.get(), nullptr);
        EXPECT_NE (samples.get(), nullptr);
    }
    EXPECT_EQ (count, 2);
}
} // namespace jx::test
