/*
 * Counts the allocations made while the mu processor handles audio and expects none, over several
 * rates, channel counts, block lengths and settings. The settings go in before prepare, so only
 * the change of unit during the run reaches a processor that is already playing.
 */
#include "MuTestHarness.h"
#include "tests/support/AllocationRun.h"

namespace jx::test
{
namespace
{
class MuAllocation : public ::testing::TestWithParam<AllocationCase> {};
} // namespace

TEST_P (MuAllocation, ProcessBlockNeverAllocates)
{
    const auto& c = GetParam();
    MuHarness h;

    for (const auto& [id, value] : c.settings)
        h.set (id, value);

    // Prepared for 256 samples whatever the case's host block, so the cases with 700 and 1500 hand
    // over more than was announced.
    h.prepare (c.rate, 256, c.channels);

    const auto counted = allocationsOverRun (h.processor, c.rate, c.channels, c.hostBlock, 50, [&] (int block) {
        if (block == 20)   // a slot change mid-run: the audible stages are cloned and crossfaded
            h.set ("unit", 5.0f);
    });

    EXPECT_EQ (counted, 0);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, MuAllocation,
    ::testing::Values (AllocationCase { "stereo48k", 48000.0, 2, 256, {} },
                       AllocationCase { "stereoLongBlocks", 48000.0, 2, 1500, {} },
                       AllocationCase { "mono96k", 96000.0, 1, 256, {} },
                       AllocationCase { "everythingOn", 44100.0, 2, 700,
                                        { { "delta", 1.0f }, { "autogain", 2.0f }, { "channelmode", 2.0f },
                                          { "timeconst", 5.0f }, { "schpf", 3.0f }, { "mode", 1.0f } } },
                       AllocationCase { "powerOff", 48000.0, 2, 256, { { "power", 0.0f } } }),
    allocationCaseName);
} // namespace jx::test
