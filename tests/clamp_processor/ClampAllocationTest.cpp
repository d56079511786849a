/*
 * Counts the allocations made while the clamp processes 60 blocks and expects none. Each case
 * applies its settings before prepare, and the callback then changes parameters during the run, so
 * transitions are covered as well as the steady state.
 */
#include "ClampTestHarness.h"
#include "tests/support/AllocationRun.h"

namespace jx::test
{
namespace
{
class ClampAllocation : public ::testing::TestWithParam<AllocationCase> {};
} // namespace

TEST_P (ClampAllocation, ProcessBlockNeverAllocates)
{
    const auto& c = GetParam();
    ClampHarness h;

    for (const auto& [id, value] : c.settings)
        h.set (id, value);

    // The prepared size stays 256 whatever the host sends; the cases with 1500 and 700 samples
    // therefore exceed it.
    h.prepare (c.rate, 256, c.channels);

    const auto counted = allocationsOverRun (h.processor, c.rate, c.channels, c.hostBlock, 60, [&] (int block) {
        if (block == 10)   // an engine change crossfades inside the slot
            h.set ("c2model", 3.0f);
        if (block == 20)   // an order change dips to dry and back
            h.set ("order", 5.0f);
        // Switches the third slot in while running; in "everythingOn" it is in from the start, so
        // nothing changes there.
        if (block == 40)
            h.set ("c3in", 1.0f);
    });

    EXPECT_EQ (counted, 0);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, ClampAllocation,
    ::testing::Values (AllocationCase { "stereo48k", 48000.0, 2, 256, {} },
                       AllocationCase { "stereoLongBlocks", 48000.0, 2, 1500, {} },
                       AllocationCase { "mono96k", 96000.0, 1, 256, {} },
                       AllocationCase { "everythingOn", 44100.0, 2, 700,
                                        { { "delta", 1.0f }, { "autogain", 1.0f }, { "mix", 50.0f }, { "c3in", 1.0f },
                                          { "bleed", 3.0f }, { "sag", 8.0f }, { "quality", 0.0f } } },
                       AllocationCase { "powerOff", 48000.0, 2, 256, { { "power", 0.0f } } }),
    allocationCaseName);
} // namespace jx::test
