/*
 * Counts allocations while the equaliser processes audio, once per table row, and expects none.
 * Each row prepares the processor for 256-sample blocks and changes one parameter from inside the
 * counted run, so the work that follows a change is measured together with the steady state.
 */
#include "VzTestHarness.h"
#include "tests/support/AllocationRun.h"

namespace jx::test
{
namespace
{
struct VzAllocationCase
{
    const char* label;
    int channels;
    int hostBlock;   // longer than the prepared 256 where it says so
    const char* changedId;   // moved half way through
    float changedTo;
};

class VzAllocation : public ::testing::TestWithParam<VzAllocationCase> {};
} // namespace

TEST_P (VzAllocation, ProcessBlockNeverAllocates)
{
    const auto& c = GetParam();
    VzHarness h;
    // These settings are common to all rows and made before prepare(); a row then overrides one
    // value, as "structure" does when it takes model from 4 to 1.
    h.set ("delta", 1.0f);
    h.set ("model", 4.0f);
    h.set ("b2dyn", 1.0f);
    h.prepare (48000.0, 256, c.channels);

    const auto counted = allocationsOverRun (h.processor, 48000.0, c.channels, c.hostBlock, 40, [&] (int block) {
        if (block == 15)
            h.set (c.changedId, c.changedTo);
    });

    EXPECT_EQ (counted, 0);
}

INSTANTIATE_TEST_SUITE_P (Vz, VzAllocation,
                          ::testing::Values (VzAllocationCase { "midSide", 2, 256, "channelmode", 2.0f },
                                             VzAllocationCase { "structure", 2, 256, "model", 1.0f },
                                             VzAllocationCase { "longBlocks", 2, 1000, "drive", 80.0f },
                                             VzAllocationCase { "mono", 1, 256, "b1gain", 6.0f },
                                             VzAllocationCase { "mix", 2, 256, "mix", 40.0f },
                                             VzAllocationCase { "powerOff", 2, 256, "power", 0.0f }),
                          [] (const auto& row) { return std::string (row.param.label); });
} // namespace jx::test
