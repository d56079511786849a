/*
 * Runs the preamp over several rates, channel counts and block lengths and requires that
 * processing allocates no memory. Each case applies its settings and prepares the processor before
 * counting starts, then two circuit switches are made while audio runs.
 */
#include "PreampTestHarness.h"
#include "tests/support/AllocationRun.h"

namespace jx::test
{
namespace
{
class PreampAllocation : public ::testing::TestWithParam<AllocationCase> {};
} // namespace

TEST_P (PreampAllocation, ProcessBlockNeverAllocates)
{
    const auto& c = GetParam();
    PreampHarness h;

    for (const auto& [id, value] : c.settings)
        h.set (id, value);

    // Prepared for 256 samples in each case, although some cases send blocks of 700 or 1500, so
    // oversized host blocks must not allocate either.
    h.prepare (c.rate, 256, c.channels);

    const auto counted = allocationsOverRun (h.processor, c.rate, c.channels, c.hostBlock, 60, [&] (int block) {
        if (block == 20)   // circuit switches mid-run: an engine set is reloaded and faded in
            h.set ("model", 3.0f);

        // With 256-sample blocks this second switch lands inside the 30 ms fade of the first; with
        // 1500-sample blocks that fade is already over.
        if (block == 22)
            h.set ("source", 0.0f);
    });

    EXPECT_EQ (counted, 0);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, PreampAllocation,
    ::testing::Values (AllocationCase { "stereo48k", 48000.0, 2, 256, {} },
                       AllocationCase { "stereoLongBlocks", 48000.0, 2, 1500, {} },
                       AllocationCase { "mono96k", 96000.0, 1, 256, {} },
                       AllocationCase { "everythingOn", 44100.0, 2, 700,
                                        { { "delta", 1.0f }, { "pad", 1.0f }, { "phase", 1.0f }, { "coloron", 0.0f } } },
                       AllocationCase { "powerOff", 48000.0, 2, 256, { { "power", 0.0f } } }),
    allocationCaseName);
} // namespace jx::test
