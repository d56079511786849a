/*
 * Runs the processor for 40 blocks per case, changes one parameter on the way and expects an
 * allocation count of 0. Delta is on in each case, so its path is part of what is measured, and
 * the cases vary the channel count, the block length and the parameter that moves.
 */
#include "KivTestHarness.h"
#include "tests/support/AllocationRun.h"

namespace jx::test
{
namespace
{
struct KivAllocationCase
{
    const char* label;
    int channels;
    int hostBlock;   // longer than the prepared 256 where it says so
    const char* changedId;   // moved half way through
    float changedTo;
};

class KivAllocation : public ::testing::TestWithParam<KivAllocationCase> {};
} // namespace

TEST_P (KivAllocation, ProcessBlockNeverAllocates)
{
    const auto& c = GetParam();
    KivHarness h;
    h.set ("delta", 1.0f);
    h.prepare (48000.0, 256, c.channels);

    const auto counted = allocationsOverRun (h.processor, 48000.0, c.channels, c.hostBlock, 40, [&] (int block) {
        // The parameter moves from inside the run, not before it, so the work a change sets off
        // happens during the run too; block 15 of 40 leaves blocks on both sides.
        if (block == 15)
            h.set (c.changedId, c.changedTo);
    });

    EXPECT_EQ (counted, 0);
}

INSTANTIATE_TEST_SUITE_P (Kiv, KivAllocation,
                          ::testing::Values (KivAllocationCase { "modeMorph", 2, 256, "channelmode", 2.0f },
                                             KivAllocationCase { "structure", 2, 256, "eqphifreq", 0.0f },
                                             KivAllocationCase { "longBlocks", 2, 1000, "drive", 12.0f },
                                             KivAllocationCase { "mono", 1, 256, "channelmode", 1.0f },
                                             KivAllocationCase { "powerOff", 2, 256, "power", 0.0f }),
                          [] (const auto& testCase) { return std::string (testCase.param.label); });
} // namespace jx::test
