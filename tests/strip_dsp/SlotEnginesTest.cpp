/*
 * Checks the four compressor engines, partly through the whole CompSlot (SlotRig) and partly one
 * engine at a time (EngineRig) where a test must read circuit state the slot does not show.
 * EngineRig configures its engine on construction and before each block, and processes whole
 * blocks of 256 with a separate signal per channel. The slot tests loop over the engines by index,
 * in the order Opto, Mu, FET, VCA; the engine tests read tolerances, bias targets, crossfade state
 * and filter coefficients from unitEngine().
 */
#include "SlotTestRig.h"

#include "plugins/fet/dsp/FetUnitTolerances.h"
#include "plugins/mu/dsp/MuSlotSettings.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace jx::strip;
using namespace jx::strip::test;

namespace
{
/** A slot engine prepared on its own, stereo, 48 kHz, blocks of 256. */
template <typename Engine>
struct EngineRig
{
    explicit EngineRig (const CompSlotControls& c = {})
        : controls (c)
    {
        engine->configure (controls);
        engine->prepare (48000.0, 256, 2);
        // Configured again once prepared, so that a test may read the settings' effect without
        // running a block, as the bias test does.
        engine->configure (controls);
    }

    // Continues from `position`, so successive calls give an unbroken signal. The controls are
    // applied before each block, which is how a test's edit to `controls` takes effect.
    void run (const Signal& left, const Signal& right, int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            engine->configure (controls);
            for (int i = 0; i < 256; ++i)
            {
                l[(size_t) i] = left (0, position + i);
                r[(size_t) i] = right (1, position + i);
            }
            // The engine works in place, so l and r hold its output afterwards and are refilled
            // for the next block.
            float* block[] = { l.data(), r.data() };
            engine->process (block, 2, 256);
            position += 256;
        }
    }

    CompSlotControls controls;
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    std::vector<float> l = std::vector<float> (256), r = std::vector<float> (256);
    int position = 0;
};

// -------------------------------------------------------------------------------------------
// Calibration changes how hard a circuit works, never the level: a tone below every threshold
// leaves each engine at the same level whatever `cal` is.

TEST (SlotEngines, LevelDoesNotDependOnCalibration)
{
    for (int e = 0; e < CompSlot::numEngines; ++e)
    {
        SCOPED_TRACE (engineName (e));
        double levels[2] {};
        const float cals[] = { 0.5f, 2.0f };
        for (int k = 0; k < 2; ++k)
        {
            auto c = withEngine (e);
            c.cal = cals[k];
            // Each engine has its own control for the amount of compression; all four are set so
            // that the quiet tone stays uncompressed, and the engine in use picks out its own.
            c.optopeakreduction = 0.0f;
            c.fetthresh = 0.0f;
            c.vcathresh = 0.0f;
            c.mubias = 1.0f;
            SlotRig rig (c);
            const auto tone = sine (0.003, 1000.0, rig.rate);
            // Half a second to settle, thrown away; the level is taken from the next 0.2 s.
            rig.run (tone, 0.5);
            const auto out = rig.run (tone, 0.2);
            levels[k] = rms (out.left, 0, out.left.size());
        }
        EXPECT_NEAR (20.0 * std::log10 (levels[1] / levels[0]), 0.0, 0.1);
    }
}

TEST (SlotEngines, MetersArePositiveAndZeroAfterReset)
{
    for (int e = 0; e < CompSlot::numEngines; ++e)
    {
        SCOPED_TRACE (engineName (e));
        auto c = withEngine (e);
        c.optopeakreduction = 100.0f;
        c.fetthresh = -40.0f;
        c.vcathresh = -40.0f;
        c.mubias = -0.5f;
        SlotRig rig (c);
        rig.run (sine (0.9, 200.0, rig.rate), 0.5);
        EXPECT_GT (rig.slot->gainReductionDb(), 0.5f);

        // Out and back in with another engine and then this one: the engine is reset on return.
        rig.controls.in = false;
        rig.run (dc (0.0), 0.05);
        EXPECT_EQ (rig.slot->gainReductionDb(), 0.0f);
        // The index wraps, so the last engine (3) goes by way of engine 0. One block on the other
        // engine is enough to make the next one a return.
        rig.controls.model = (e + 1) % CompSlot::numEngines;
        rig.block (dc (0.0));
        rig.controls.model = e;
        rig.block (dc (0.0));
        rig.controls.in = true;
        rig.run (dc (0.0), 0.04);

        // Where a freshly prepared engine rests (the optical cell's dark resistance is a trace).
        SlotRig fresh (c);
        fresh.run (dc (0.0), 0.04);
        // Compared with a fresh slot after the same 40 ms of silence, not with zero. Reduction
        // left over from the loud tone would show as a difference.
        EXPECT_NEAR (rig.slot->gainReductionDb(), fresh.slot->gainReductionDb(), 1.0e-3f);
    }
}

// -------------------------------------------------------------------------------------------
// FET: link 0 keeps the channels apart, 100 makes both follow the deeper one.

TEST (FetSlotEngine, LinkZeroKeepsChannelsApartAndFullLinkFollowsTheDeeper)
{
    struct Case
    {
        float link;
        bool together;
    };
    for (const auto& row : { Case { 0.0f, false }, Case { 100.0f, true } })
    {
        SCOPED_TRACE (row.link);
        auto c = withEngine (2);
        c.fetlink = row.link;
        c.fetthresh = -30.0f;
        EngineRig<FetSlotEngine> rig (c);
        // The left tone is far above the -30 dB threshold; the right one peaks at -60 dB and earns
        // no reduction of its own, so what the right channel shows comes through the link. 80
        // blocks last about 0.43 s.
        rig.run (sine (0.8, 300.0, 48000.0), sine (0.001, 300.0, 48000.0), 80);

        const auto& fet = rig.engine->unitEngine();
        // The circuit reports its gain change as a negative number while it reduces, hence the
        // sign.
        const double left = -fet.channel (0).activeCircuit().gainReductionDb();
        const double right = -fet.channel (1).activeCircuit().gainReductionDb();
        // Without this the linked case could pass with both channels at zero.
        EXPECT_GT (left, 3.0);
        if (row.together)
            EXPECT_NEAR (right, left, 0.5);
        else
            EXPECT_LT (right, 0.1);
    }
}

TEST (FetSlotEngine, FullPairDriftGivesThePartnersValuesBeforeTheRightChannelsTransform)
{
    for (int unit = 1; unit <= 8; ++unit)
    {
        SCOPED_TRACE (unit);
        auto c = withEngine (2);
        c.unit = unit;
        c.pair = 1.0f;
        EngineRig<FetSlotEngine> rig (c);
        rig.run (dc (0.0), dc (0.0), 1);

        const auto partner = jx::fet::unitToleranceRow (jx::partnerUnit (unit));
        const auto& fet = rig.engine->unitEngine();
        EXPECT_EQ (fet.channel (0).unitTolerances, jx::fet::unitToleranceRow (unit));
        const auto& right = fet.channel (1).unitTolerances;
        // Drift comes first, then the right channel's fixed transform. A partner asymmetry of
        // 0.01, say, gives 0.01 x 0.7 - 0.003 = 0.004, and a threshold changes sign as well as
        // size. The left channel keeps the unit's own row.
        EXPECT_DOUBLE_EQ (right.asymmetry, partner.asymmetry * 0.7 - 0.003);
        EXPECT_DOUBLE_EQ (right.pinchOff, partner.pinchOff * 1.1);
        EXPECT_DOUBLE_EQ (right.threshold, -(partner.threshold * 0.8));
    }
}

// -------------------------------------------------------------------------------------------
// Variable-mu.

TEST (MuSlotEngine, UnitChangeBeforeTheFadesMidpointCopiesTheFadingOutSet)
{
    EngineRig<MuSlotEngine> rig (withEngine (1));
    const auto tone = sine (0.5, 200.0, 48000.0);
    rig.run (tone, tone, 20);

    rig.controls.unit = 2;
    rig.run (tone, tone, 1);                    // about a quarter into the fade
    const auto& bank = rig.engine->unitEngine().slots();
    ASSERT_TRUE (bank.isCrossfading());
    ASSERT_LT (bank.crossfadePosition(), 0.5f);
    // There are two slots, 0 and 1, so flipping the lowest bit gives the one that is not active.
    const int fadingOut = bank.activeSlot() ^ 1;
    // Held by value: a reference would follow the bank through the next configure.
    const auto expected = bank.stage (fadingOut, 0);

    rig.controls.unit = 3;
    // Configured without processing a block, so the copied voltages can be compared exactly,
    // before audio moves them.
    rig.engine->configure (rig.controls);
    EXPECT_EQ (bank.slotConfig (bank.activeSlot()).unit, 3);
    EXPECT_EQ (bank.crossfadePosition(), 0.0f);
    const auto& copied = bank.stage (bank.activeSlot(), 0);
    EXPECT_EQ (copied.sidechain.c1Volts, expected.sidechain.c1Volts);
    EXPECT_EQ (copied.controlVolts, expected.controlVolts);
    EXPECT_EQ (copied.cathodeVolts, expected.cathodeVolts);
}

TEST (MuSlotEngine, BiasLawWithTheUnitOffsetIsHeldWithinTheGridRange)
{
    struct Case
    {
        float bias;
        int unit;
        double left;     // volts on the unit's own stage
    };
    // At bias -1 the units differ by their offsets: unit 7 sits 0.3 V above unit 1 and unit 4 sits
    // 0.3 V below. At bias 1 units 1 and 7 both read -2.5, the upper end of the range, because the
    // sum is clamped after the offset is added.
    const Case cases[] = {
        { -1.0f, 1, -24.2 }, { -1.0f, 4, -24.5 }, { -1.0f, 7, -23.9 }, { 0.0f, 3, -7.0 },
        { 1.0f, 7, -2.5 },   { 1.0f, 1, -2.5 },
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE (testing::Message() << "bias " << row.bias << " unit " << row.unit);
        auto c = withEngine (1);
        c.mubias = row.bias;
        c.unit = row.unit;
        EngineRig<MuSlotEngine> rig (c);
        const auto& bank = rig.engine->unitEngine().slots();
        const int active = bank.activeSlot();
        EXPECT_NEAR (bank.stage (active, 0).gridBiasTarget, row.left, 1.0e-9);
        // Units count from 1 and the table from 0. The right stage is checked against the law and
        // the table, the left against fixed voltages.
        const double drifted = std::clamp (jx::mu::biasLawVolts (row.bias) + jx::mu::muUnitTable[(size_t) row.unit - 1].biasOffsetVolts,
                                           -26.0, -2.5);
        EXPECT_NEAR (bank.stage (active, 1).gridBiasTarget, drifted, 1.0e-9);   // pair 0: the same unit
    }
}

// -------------------------------------------------------------------------------------------
// Optical: a tilt within a hundredth of a dB is no filter at all.

TEST (OptoSlotEngine, TiltWithinAHundredthOfADecibelBypasses)
{
    struct Case
    {
        float tilt;
        bool bypassed;
    };
    // Both signs are tried on each side of the limit, since it applies to the size of the tilt:
    // 0.009 is within 0.01, 0.02 is not.
    for (const auto& row : { Case { 0.0f, true }, Case { 0.009f, true }, Case { -0.009f, true }, Case { 0.02f, false },
                             Case { -0.02f, false }, Case { 6.0f, false } })
    {
        SCOPED_TRACE (row.tilt);
        auto c = withEngine (0);
        c.optotilt = row.tilt;
        EngineRig<OptoSlotEngine> rig (c);
        rig.run (dc (0.0), dc (0.0), 1);
        const auto& tilt = rig.engine->unitEngine().slots()[0].model.tilt;
        // With b0 = 1 and the other two coefficients 0, a first-order section returns its input
        // unchanged. The comparison is exact, so a filter that is merely almost flat does not
        // count as bypassed.
        const bool passes = tilt.b0 == 1.0 && tilt.b1 == 0.0 && tilt.a1 == 0.0;
        EXPECT_EQ (passes, row.bypassed);
    }
}
} // namespace
