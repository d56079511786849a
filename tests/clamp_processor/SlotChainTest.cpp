/*
 * Tests the chain and its supply rail without a processor around them. One test feeds the same
 * stage levels to two rails, one a sample at a time and one in a block, and wants identical
 * results; the other sends noise through a chain with its slots out and expects a plain delay
 * scaled by the drive.
 */
#include "plugins/clamp/dsp/SlotChain.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

namespace jx::test
{
// The chain hands the rail a whole block of stage levels at once; the rail must come out as it
// does sample by sample.
TEST (SlotChain, TheRailOfABlockIsTheRailOfItsSamples)
{
    strip::SupplySag bySample, byBlock;
    for (auto* sag : { &bySample, &byBlock })
    {
        sag->prepare (48000.0);
        sag->amount = 0.8;
        sag->sagDepth = 6.0;
        sag->stages[0] = { 0.5f, 0.6f, 2.0f, true };
        // An inactive stage in the middle checks that both paths treat it alike.
        sag->stages[1] = { 0.3f, 0.4f, 2.0f, false };
        sag->stages[2] = { 0.4f, 0.5f, 2.0f, true };
    }

    const auto noise = makeNoise (3, 4800, 1.2f, 3);
    for (int i = 0; i < noise.getNumSamples(); ++i)
    {
        const float levels[] = { std::abs (noise.getSample (0, i)), std::abs (noise.getSample (1, i)),
                                 std::abs (noise.getSample (2, i)) };
        bySample.process (levels, 3);
    }

    std::array<std::vector<float>, 3> rows;
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            rows[(size_t) k].push_back (std::abs (noise.getSample (k, i)));
    const float* levels[] = { rows[0].data(), rows[1].data(), rows[2].data() };
    byBlock.processBlock (levels, 3, noise.getNumSamples());

    // Without real sag both rails could sit at 1 and match trivially.
    EXPECT_LT (byBlock.rail(), 0.9);
    EXPECT_EQ (byBlock.rail(), bySample.rail());
}

// With every slot switched out and no crosstalk, the chain is its latency and the faders.
TEST (SlotChain, SwitchedOutSlotsLeaveTheDelayAndTheFadersAtRest)
{
    for (const float drive : { 1.0f, 2.0f })
    {
        clamp::SlotChain chain;
        strip::CompSlotControls out;
        out.in = false;
        for (int k = 0; k < clamp::numSlots; ++k)
            chain.setSlot (k, out, 1.0f, 1.0f);
        const int latency = chain.prepare (48000.0, 512, 2);
        // Sets the fader at once; a ramp from its old value would break the exact comparison that
        // starts at sample latency.
        chain.jumpFaders (1, drive, 1.0f);
        chain.setSupply (0.0, 1.0, 1.0f);

        auto buffer = makeNoise (2, 2048, 0.25f, 5);
        const auto input = copyOf (buffer);
        for (int start = 0; start < 2048; start += 512)
        {
            for (int k = 0; k < clamp::numSlots; ++k)
                chain.setSlot (k, out, k == 1 ? drive : 1.0f, 1.0f);
            chain.process (buffer.getWritePointer (0, start), buffer.getWritePointer (1, start), 512, 3);
        }

        // Factors of 1 and 2 multiply floats without rounding, so exact equality can be asked for;
        // the first latency outputs have no input to match.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = latency; i < 2048; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), drive * input.getSample (ch, i - latency)) << i;
        EXPECT_EQ (chain.rail(), 1.0);
    }
}
} // namespace jx::test
