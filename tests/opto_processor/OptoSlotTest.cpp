/*
 * Tests the two slots that turn a change of model, unit or pair into a crossfade. The new setting
 * goes to the slot heard less and the fade runs towards it; going back reverses the fade, and the
 * slot left behind keeps processing so it can be returned to. The fixture drives one processor in
 * blocks and reads the slot state directly. The last case compares a processor that shares work
 * between equal slots with one that runs both.
 */
#include "OptoTestHarness.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace jx::opto;

namespace jx::test
{
namespace
{
// Small blocks, so a 30 ms fade (1440 samples at 48 kHz) spans several of them.
constexpr int blockSize = 256;

struct SlotFixture : public ::testing::Test
{
    OptoHarness opto;
    // Where the next sine starts, so that consecutive calls join without a phase jump that would
    // itself sound like a click.
    int sampleIndex = 0;

    void SetUp() override { opto.prepare (48000.0, blockSize); }

    /** Blocks of a continuing 1 kHz sine; returns the output. */
    juce::AudioBuffer<float> blocks (int count, float amplitude = 0.5f)
    {
        auto buffer = makeSine (2, count * blockSize, 1000.0, amplitude, 48000.0, sampleIndex);
        sampleIndex += count * blockSize;
        opto.host.process (buffer);
        return buffer;
    }

    // Settings of the slot that dominates the output: during a fade the source up to the halfway
    // point and the target from there on, otherwise the active slot.
    const OptoSlotSettings& heardSettings() const
    {
        const auto& slots = opto.slots();
        const int heard = slots.isFading() && slots.getFadePosition() >= 0.5f ? slots.getFadeTo()
                        : slots.isFading() ? slots.getFadeFrom() : slots.getActiveSlot();
        return slots[heard].settings;
    }
};

TEST_F (SlotFixture, ModelChangeFadesOverThirtyMilliseconds)
{
    blocks (4);
    EXPECT_EQ (opto.slots().getActiveSlot(), 0);

    opto.set ("model", 1.0f);
    blocks (1);
    EXPECT_TRUE (opto.slots().isFading());
    EXPECT_EQ (opto.slots().getFadeFrom(), 0);
    EXPECT_EQ (opto.slots().getFadeTo(), 1);
    // One block moves the fade by 256 / 1440 = 0.178.
    EXPECT_NEAR (opto.slots().getFadePosition(), blockSize / 1440.0f, 1.0e-4f);
    EXPECT_EQ (opto.slots()[1].settings.model, 1);

    blocks (5);   // 1536 samples in all: past 30 ms
    EXPECT_FALSE (opto.slots().isFading());
    EXPECT_EQ (opto.slots().getActiveSlot(), 1);
}

TEST_F (SlotFixture, GoingBackDuringTheFadeReversesItWithoutAJump)
{
    blocks (20);
    opto.set ("model", 1.0f);
    blocks (2);
    // Two blocks in, this is 512 / 1440 = 0.356. Reversing swaps source and target, so the same
    // mix is now at 1 - 0.356 = 0.644, and the next block adds 0.178 to give 0.822.
    const float position = opto.slots().getFadePosition();

    opto.set ("model", 0.0f);
    const auto out = blocks (1);
    EXPECT_EQ (opto.slots().getFadeFrom(), 1);
    EXPECT_EQ (opto.slots().getFadeTo(), 0);
    EXPECT_NEAR (opto.slots().getFadePosition(), 1.0f - position + blockSize / 1440.0f, 1.0e-4f);

    // No step in the output beyond what the sine itself moves.
    float largest = 0.0f;
    for (int i = 1; i < out.getNumSamples(); ++i)
        largest = std::max (largest, std::abs (out.getSample (0, i) - out.getSample (0, i - 1)));
    // The steepest step of the sine is 0.5 * 2 pi * 1000 / 48000 = 0.065 per sample; the factor
    // 1.2 leaves room for the slope of the fade.
    EXPECT_LT (largest, 0.5f * 2.0f * (float) M_PI * 1000.0f / 48000.0f * 1.2f);
}

TEST_F (SlotFixture, AThirdSettingRebuildsTheQuieterSlotFromTheLouder)
{
    blocks (20);
    opto.set ("model", 1.0f);
    blocks (1);   // position 0.18: slot 0 is heard more
    // Model 1 with unit 4 matches neither slot, so one has to be given up. Slot 1 is the quieter
    // at 0.18, so it takes the new settings and the fade starts again from 0.
    opto.set ("unit", 4.0f);
    blocks (1);

    EXPECT_EQ (opto.slots().getFadeFrom(), 0);
    EXPECT_EQ (opto.slots().getFadeTo(), 1);
    EXPECT_NEAR (opto.slots().getFadePosition(), blockSize / 1440.0f, 1.0e-4f) << "a new fade";
    EXPECT_EQ (opto.slots()[1].settings, (OptoSlotSettings { 1, 4, 0.0f }));
    EXPECT_EQ (opto.slots()[0].settings, (OptoSlotSettings { 0, 1, 0.0f }));
}

TEST_F (SlotFixture, ReturningLaterFadesBackIntoTheSlotThatKeptRunning)
{
    blocks (20, 0.9f);
    opto.set ("model", 1.0f);
    blocks (200, 0.9f);
    ASSERT_EQ (opto.slots().getActiveSlot(), 1);

    // The slot that kept the first settings has kept compressing the same input.
    const double charge = opto.slots()[0].model.cellL.conductanceA;
    // Far above the dark conductance means that this cell is lit, although its slot has not been
    // heard since the fade ended.
    EXPECT_GT (charge, opto.slots()[0].model.cellL.constants.darkConductance * 10.0);

    opto.set ("model", 0.0f);
    blocks (1, 0.9f);
    EXPECT_EQ (opto.slots().getFadeTo(), 0);
    EXPECT_EQ (opto.slots()[0].settings.model, 0);
    EXPECT_NE (opto.slots()[0].model.cellL.conductanceA, opto.slots()[1].model.cellL.conductanceA)
        << "not rebuilt from the heard slot";
}

TEST_F (SlotFixture, TheSmallestPairChangeStartsAFade)
{
    blocks (4);
    opto.set ("pair", 0.0001f);
    blocks (1);
    EXPECT_TRUE (opto.slots().isFading());
    EXPECT_FLOAT_EQ (opto.slots()[opto.slots().getFadeTo()].settings.pair, opto.host.get ("pair"));
}

TEST_F (SlotFixture, AutomatedPairIsHeardWhileItMoves)
{
    blocks (20, 0.9f);

    // Pair swept 0 -> 1 over about a second, a new value every block.
    constexpr int sweepBlocks = 188;
    for (int b = 1; b <= sweepBlocks; ++b)
    {
        opto.set ("pair", (float) b / sweepBlocks);
        blocks (1, 0.9f);

        // The first 20 blocks are left out while the fades catch up. After that the heard value
        // may trail by 0.05, about nine steps of 1/188, where one fade lasts nearly six blocks.
        if (b > 20)
        {
            ASSERT_NEAR (heardSettings().pair, opto.host.get ("pair"), 0.05f) << "block " << b;
        }
    }

    // Eight blocks are 2048 samples, longer than a full fade of 1440.
    blocks (8, 0.9f);
    EXPECT_FALSE (opto.slots().isFading());
    EXPECT_EQ (opto.slots()[opto.slots().getActiveSlot()].settings.pair, 1.0f);
}

TEST_F (SlotFixture, IncomingSlotTakesOverTheLoudnessWithAutogain)
{
    for (const int mode : { 1, 2 })
    {
        OptoHarness fresh;
        fresh.set ("autogain", (float) mode);
        fresh.set ("peakreduction", 80.0f);
        ASSERT_TRUE (fresh.host.prepare (48000.0, blockSize));

        auto steady = makeSine (2, 48000 * 6, 1000.0, 0.5f, 48000.0);
        fresh.host.process (steady);
        const int from = fresh.slots().getActiveSlot();
        const float before = fresh.slots()[from].agGain.getCurrentValue();

        fresh.set ("model", 1.0f);
        auto fade = makeSine (2, blockSize, 1000.0, 0.5f, 48000.0);
        fresh.host.process (fade);

        const auto& incoming = fresh.slots()[fresh.slots().getFadeTo()];
        EXPECT_FALSE (incoming.fresh);
        EXPECT_GT (incoming.agCorrection, 0.5) << "mode " << mode << ": not a unity start";
        // The gain read before the change is linear and the correction is in dB, hence the
        // conversion. 6 dB of room is left because another model may reduce the signal by a
        // different amount.
        EXPECT_NEAR (incoming.agCorrection, 20.0 * std::log10 (before), 6.0) << "mode " << mode;
        EXPECT_LE (std::abs (incoming.agCorrection), 18.0);
    }

    // Without autogain the incoming slot starts at unity.
    blocks (40);
    opto.set ("model", 1.0f);
    blocks (1);
    EXPECT_EQ (opto.slots()[opto.slots().getFadeTo()].agGain.getCurrentValue(), 1.0f);
}

TEST_F (SlotFixture, MetersBlendBothSlotsDuringTheFade)
{
    blocks (40, 0.9f);
    opto.set ("thd", 100.0f);
    opto.set ("model", 1.0f);
    blocks (2, 0.9f);
    ASSERT_TRUE (opto.slots().isFading());

    const float position = opto.slots().getFadePosition();
    // The position is read at the end of the block but the meter averages over it, so half a block
    // comes off: 0.356 - 0.089 = 0.267.
    const float w = position - 0.5f * blockSize / 1440.0f;   // mean over the last block
    const auto& from = opto.slots()[opto.slots().getFadeFrom()].model;
    const auto& to = opto.slots()[opto.slots().getFadeTo()].model;
    // Each slot counts with the fuller of its two cells, and the fade then weighs the slots.
    const double memory = (1.0 - w) * std::max (from.cellL.trapFill(), from.cellR.trapFill())
                        + w * std::max (to.cellL.trapFill(), to.cellR.trapFill());
    EXPECT_NEAR (opto.processor.meterMemory.load(), memory, 1.0e-5);
}
TEST (OptoTwinSlots, SharedWorkMatchesRunningBothSlots)
{
    // Until the first change the second slot is only copied from the first; the hand-over must
    // not tell: every output sample and the slots' states as if both had run all along.
    struct Case
    {
        const char* what;
        const char* id;
        float value;
        int channels;
        // Puts a NaN near the start of the signal, to check that both ways of running come out of
        // it alike.
        bool brokenBlockFirst;
    };
    const Case cases[] = {
        { "model", "model", 1.0f, 2, false },
        { "unit", "unit", 4.0f, 2, false },
        { "pair", "pair", 0.3f, 2, true },
        { "mono model", "model", 1.0f, 1, false },
        { "mono unit", "unit", 6.0f, 1, true },
    };

    for (const auto& c : cases)
    {
        OptoHarness shared, full;
        full.processor.setTwinSharing (false);

        for (auto* opto : { &shared, &full })
        {
            opto->set ("thd", 100.0f);
            opto->set ("peakreduction", 80.0f);
            opto->set ("autogain", 1.0f);
            opto->prepare (48000.0, 256, c.channels);
        }

        // Loud enough to fill the traps and swing the core; the change comes mid-run, then the
        // way back, so both directions of the fade meet a slot that was only ever copied.
        auto signal = makeNoise (c.channels, 48000, 0.8f, 7);
        if (c.brokenBlockFirst)
            signal.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());

        std::vector<juce::AudioBuffer<float>> outputs;
        std::vector<double> copiedState;   // the second slot's, before the change
        for (auto* opto : { &shared, &full })
        {
            juce::AudioBuffer<float> out (c.channels, 0);
            // Processes one stretch of the signal and appends the result. The true passed to
            // setSize() keeps the existing content; without it the earlier stretches would be
            // lost.
            auto part = [&] (int start, int length)
            {
                juce::AudioBuffer<float> chunk (c.channels, length);
                for (int ch = 0; ch < c.channels; ++ch)
                    chunk.copyFrom (ch, 0, signal, ch, start, length);
                opto->host.process (chunk);
                out.setSize (c.channels, start + length, true);
                for (int ch = 0; ch < c.channels; ++ch)
                    out.copyFrom (ch, start, chunk, ch, 0, length);
            };

            part (0, 16000);
            const auto& second = opto->slots()[1].model;
            // Three values per processor: the sharing one fills positions 0 to 2, the full one 3
            // to 5.
            copiedState.insert (copiedState.end(), { second.cellL.trapCharge, second.stageL.core.magnetisation,
                                                     second.stageL.driveMeter });
            opto->set (c.id, c.value);
            part (16000, 16000);
            // The way back: unit returns to its starting value 1, the others to 0. The
            // juce::String makes this a comparison of text, where two char pointers would compare
            // addresses.
            opto->set (c.id, c.id == juce::String ("unit") ? 1.0f : 0.0f);
            part (32000, 16000);
            outputs.push_back (out);
        }

        int firstDifference = -1;
        // Comparing bytes lets NaNs with the same bits count as equal, which == would not, and
        // tells 0 from -0. The search ends at the first difference, so one mismatch is reported
        // and not thousands.
        for (int ch = 0; ch < c.channels && firstDifference < 0; ++ch)
            for (int i = 0; i < 48000 && firstDifference < 0; ++i)
                if (std::memcmp (outputs[0].getReadPointer (ch) + i, outputs[1].getReadPointer (ch) + i, sizeof (float)) != 0)
                    firstDifference = i;

        EXPECT_EQ (firstDifference, -1) << c.what;
        EXPECT_EQ (std::vector (copiedState.begin(), copiedState.begin() + 3),
                   std::vector (copiedState.begin() + 3, copiedState.end())) << c.what;

        // The states are compared after the return fade as well. A NaN would fail here, since it
        // does not equal itself, so the broken sample must not have stuck in these values.
        for (int s = 0; s < 2; ++s)
        {
            const auto& a = shared.slots()[s].model;
            const auto& b = full.slots()[s].model;
            EXPECT_EQ (a.cellR.conductanceA, b.cellR.conductanceA) << c.what << ", slot " << s;
            EXPECT_EQ (a.cellL.trapCharge, b.cellL.trapCharge) << c.what << ", slot " << s;
            EXPECT_EQ (a.stageL.core.magnetisation, b.stageL.core.magnetisation) << c.what << ", slot " << s;
            EXPECT_EQ (shared.slots()[s].agCorrection, full.slots()[s].agCorrection) << c.what << ", slot " << s;
        }
    }
}
} // namespace
} // namespace jx::test
