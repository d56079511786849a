#include "StageRig.h"
#include "plugins/strip/dsp/EqSlot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

using namespace jx::strip;
using namespace jx::strip::test;

namespace
{
using EqRig = StageRig<EqSlot>;

constexpr int fadeSamples = 1440;   // 30 ms at 48 kHz

// The versatile engine's mid band lifted 12 dB at 1 kHz: on a 1 kHz tone the two engines then
// differ by a factor of four, so any step between them shows.
EqSlotControls liftedMidBand (int engine = EqSlot::versatileEngine)
{
    EqSlotControls c;
    c.eqmodel = engine;
    c.bands[1].freq = 1000.0f;
    c.bands[1].gain = 12.0f;
    return c;
}

Signal noise (float amplitude, unsigned seed)
{
    auto samples = std::make_shared<std::vector<float>> (48000);
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-amplitude, amplitude);
    for (auto& x : *samples)
        x = uniform (random);
    return [samples] (int channel, int i) { return (*samples)[(size_t) ((i + channel * 331) % (int) samples->size())]; };
}

// -------------------------------------------------------------------------------------------
// Changing the engine: at once while the slot is out, over 30 ms while it is in, and back from
// where the fade stands when chosen back mid-fade.

TEST (EqSlotEngine, ChangeWhileOutSwitchesAtOnce)
{
    auto c = liftedMidBand();
    c.eqin = false;
    EqRig rig (c);
    rig.run (sine (0.25, 1000.0, rig.rate), 0.05);
    ASSERT_TRUE (rig.slot->isBypassed());

    rig.controls.eqmodel = EqSlot::passiveEngine;
    rig.slot->setControls (rig.controls);
    EXPECT_EQ (rig.slot->activeEngine(), EqSlot::passiveEngine);
    EXPECT_FALSE (rig.slot->isCrossfading());

    // Back in: the slot fades in on the passive engine alone.
    rig.controls.eqin = true;
    rig.run (sine (0.25, 1000.0, rig.rate), 0.01);
    EXPECT_EQ (rig.slot->activeEngine(), EqSlot::passiveEngine);
    EXPECT_FALSE (rig.slot->isCrossfading());
}

TEST (EqSlotEngine, ChangeWhileInCrossfadesOverThirtyMilliseconds)
{
    EqRig rig (liftedMidBand(), 48000.0, 60);
    const auto tone = sine (0.25, 1000.0, rig.rate);
    rig.run (tone, 0.1);

    rig.controls.eqmodel = EqSlot::passiveEngine;
    rig.runSamples (tone, fadeSamples - 60);
    EXPECT_TRUE (rig.slot->isCrossfading());
    EXPECT_EQ (rig.slot->activeEngine(), EqSlot::versatileEngine);   // still the source
    EXPECT_EQ (rig.slot->crossfadeCounter(), fadeSamples - 60);

    rig.runSamples (tone, 60);
    EXPECT_FALSE (rig.slot->isCrossfading());
    EXPECT_EQ (rig.slot->activeEngine(), EqSlot::passiveEngine);

    // Now the tone comes through the passive engine alone, 12 dB below the lifted band.
    const auto versatile = EqRig (liftedMidBand()).run (tone, 0.2);
    const auto passive = rig.run (tone, 0.2);
    EXPECT_NEAR (levelDb (versatile.left, 4800) - levelDb (passive.left, 4800), 12.0, 1.5);
}

TEST (EqSlotEngine, ChosenBackMidFadeTurnsRoundFromWhereItStands)
{
    EqRig rig (liftedMidBand(), 48000.0, 60);
    const auto tone = sine (0.25, 1000.0, rig.rate);
    rig.run (tone, 0.1);

    rig.controls.eqmodel = EqSlot::passiveEngine;
    rig.runSamples (tone, 480);
    ASSERT_EQ (rig.slot->crossfadeCounter(), 480);

    rig.controls.eqmodel = EqSlot::versatileEngine;
    rig.slot->setControls (rig.controls);
    EXPECT_TRUE (rig.slot->isCrossfading());
    EXPECT_EQ (rig.slot->activeEngine(), EqSlot::passiveEngine);   // the fade now runs from it
    EXPECT_EQ (rig.slot->crossfadeCounter(), fadeSamples - 480);

    rig.runSamples (tone, 480);
    EXPECT_FALSE (rig.slot->isCrossfading());
    EXPECT_EQ (rig.slot->activeEngine(), EqSlot::versatileEngine);
}

// Structural changes made and taken back within their fades, on a steady tone: the output never
// steps. Its largest second difference stays near that of either setting held steady; a fade
// that jumped would add a good part of the difference between them (0.75 here), ten times the
// margin.
TEST (EqSlotEngine, ChangesAndReversalsLeaveNoStep)
{
    struct Case
    {
        const char* name;
        std::function<void (EqSlotControls&)> change;
    };
    const Case cases[] = {
        { "engine", [] (EqSlotControls& c) { c.eqmodel = EqSlot::passiveEngine; } },
        { "versatile model", [] (EqSlotControls& c) { c.vzmodel = 1; } },
        { "in/out", [] (EqSlotControls& c) { c.eqin = false; } },
        { "unit", [] (EqSlotControls& c) { c.unit = 5; } },
    };
    const auto tone = sine (0.25, 1000.0, 48000.0);
    const auto steadyKink = [&] (const EqSlotControls& c) {
        EqRig rig (c, 48000.0, 128);
        rig.run (tone, 0.1);
        return largestKink (rig.run (tone, 0.1).left);
    };

    for (const auto& row : cases)
    {
        auto changed = liftedMidBand();
        row.change (changed);
        const double allowed = std::max (steadyKink (liftedMidBand()), steadyKink (changed)) + 0.03;

        for (const int blocksBeforeReturn : { 2, 4, 8 })
        {
            SCOPED_TRACE (testing::Message() << row.name << ", back after " << blocksBeforeReturn << " blocks");
            EqRig rig (liftedMidBand(), 48000.0, 128);
            rig.run (tone, 0.1);
            const int first = rig.blocks + 2;
            const auto out = rig.run (tone, 0.1, [&] (EqSlotControls& c, int block) {
                c = liftedMidBand();
                if (block >= first && block < first + blocksBeforeReturn)
                    row.change (c);
            });
            EXPECT_LT (largestKink (out.left), allowed);
            EXPECT_LT (largestKink (out.right), allowed);
        }
    }
}

// -------------------------------------------------------------------------------------------
// Settings the slot fills itself.

TEST (EqSlotSettings, ABandShapedOffIsOffWhateverItsSwitch)
{
    const auto tone = sine (0.1, 1000.0, 48000.0);
    auto flat = EqSlotControls {};
    flat.bands[1].freq = 1000.0f;
    const double flatLevel = levelDb (EqRig (flat).run (tone, 0.2).left, 4800);

    auto off = liftedMidBand();
    off.bands[1].shape = 0;
    off.bands[1].on = true;
    EqRig rig (off);
    const double offLevel = levelDb (rig.run (tone, 0.2).left, 4800);
    EXPECT_FALSE (rig.slot->versatile (0).appliedSettings().bands[1].on);
    EXPECT_NEAR (offLevel, flatLevel, 0.05);

    const double onLevel = levelDb (EqRig (liftedMidBand()).run (tone, 0.2).left, 4800);
    EXPECT_NEAR (onLevel - flatLevel, 12.0, 0.5);
}

// The drive calibration and the passive drive push the engines harder and are divided back
// out: a quiet tone keeps its level; calibration outside 1..3 acts as its nearest end.
TEST (EqSlotSettings, DriveCalibrationAndPassiveDriveLeaveTheLevel)
{
    struct Case
    {
        int engine, vzmodel;
        float cal, kivdrive;
    };
    const Case cases[] = {
        { EqSlot::versatileEngine, 1, 2.0f, 0.0f },  { EqSlot::versatileEngine, 1, 3.0f, 0.0f },
        { EqSlot::versatileEngine, 4, 3.0f, 0.0f },  { EqSlot::passiveEngine, 0, 2.0f, 0.0f },
        { EqSlot::passiveEngine, 0, 3.0f, 0.0f },    { EqSlot::passiveEngine, 0, 1.0f, 24.0f },
        { EqSlot::passiveEngine, 0, 3.0f, 24.0f },
    };
    const auto tone = sine (0.003, 1000.0, 48000.0);
    for (const auto& row : cases)
    {
        SCOPED_TRACE (testing::Message() << "engine " << row.engine << ", model " << row.vzmodel << ", cal " << row.cal
                                         << ", drive " << row.kivdrive);
        EqSlotControls reference;
        reference.eqmodel = row.engine;
        reference.vzmodel = row.vzmodel;
        auto driven = reference;
        driven.cal = row.cal;
        driven.kivdrive = row.kivdrive;
        const double referenceLevel = levelDb (EqRig (reference).run (tone, 0.3).left, 9600);
        const double drivenLevel = levelDb (EqRig (driven).run (tone, 0.3).left, 9600);
        EXPECT_NEAR (drivenLevel, referenceLevel, 0.25);
    }
}

TEST (EqSlotSettings, CalibrationOutsideItsRangeActsAsItsNearestEnd)
{
    const auto tone = sine (0.5, 200.0, 48000.0);
    for (const int engine : { EqSlot::versatileEngine, EqSlot::passiveEngine })
    {
        SCOPED_TRACE (engine);
        EqSlotControls c;
        c.eqmodel = engine;
        c.vzmodel = 1;
        const auto renderAt = [&] (float cal) {
            auto d = c;
            d.cal = cal;
            return EqRig (d).run (tone, 0.1).left;
        };
        EXPECT_EQ (renderAt (0.25f), renderAt (1.0f));
        EXPECT_EQ (renderAt (7.0f), renderAt (3.0f));
        EXPECT_EQ (renderAt (std::numeric_limits<float>::quiet_NaN()), renderAt (1.0f));
        EXPECT_NE (renderAt (3.0f), renderAt (1.0f));   // it does drive the engine
    }
}

TEST (EqSlotSettings, ARailThatIsNotANumberFeedsTheNominalSupply)
{
    for (const int engine : { EqSlot::versatileEngine, EqSlot::passiveEngine })
    {
        SCOPED_TRACE (engine);
        EqSlotControls nominal;
        nominal.eqmodel = engine;
        nominal.vzmodel = 2;
        auto broken = nominal;
        broken.rail = std::numeric_limits<float>::quiet_NaN();
        const auto loud = sine (0.9, 120.0, 48000.0);
        const auto a = EqRig (nominal).run (loud, 0.1);
        const auto b = EqRig (broken).run (loud, 0.1);
        EXPECT_EQ (a.left, b.left);
        EXPECT_EQ (a.right, b.right);
    }
}

// -------------------------------------------------------------------------------------------
// Out, in and broken input.

TEST (EqSlotInOut, FullyOutPassesTheInputSampleForSample)
{
    const auto input = noise (0.8f, 3);
    for (const int engine : { EqSlot::versatileEngine, EqSlot::passiveEngine })
    {
        SCOPED_TRACE (engine);

        // Out from the start.
        auto c = liftedMidBand (engine);
        c.eqin = false;
        EqRig out (c);
        const auto rendered = out.run (input, 0.1);
        for (size_t i = 0; i < rendered.left.size(); ++i)
        {
            ASSERT_EQ (rendered.left[i], input (0, (int) i));
            ASSERT_EQ (rendered.right[i], input (1, (int) i));
        }

        // Switched out while running: once the 30 ms fade is over, the input again.
        EqRig running (liftedMidBand (engine));
        running.run (input, 0.05);
        const int start = running.position;
        const auto after = running.run (input, 0.1, [] (EqSlotControls& controls, int) { controls.eqin = false; });
        for (size_t i = fadeSamples; i < after.left.size(); ++i)
        {
            ASSERT_EQ (after.left[i], input (0, start + (int) i));
            ASSERT_EQ (after.right[i], input (1, start + (int) i));
        }
        EXPECT_TRUE (running.slot->isBypassed());
    }
}

TEST (EqSlotInput, BrokenSamplesLeaveNoLastingHarm)
{
    const float broken[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1.0e30f };
    for (const int engine : { EqSlot::versatileEngine, EqSlot::passiveEngine })
    {
        SCOPED_TRACE (engine);
        auto c = liftedMidBand (engine);
        c.vzmodel = 3;
        EqRig rig (c);
        EqRig clean (c);
        const auto tone = sine (0.1, 1000.0, rig.rate);
        for (float bad : broken)
        {
            rig.run ([&] (int ch, int i) { return i % 50 == 0 ? bad : tone (ch, i); }, 0.02);
            clean.run (tone, 0.02);
        }
        rig.run (tone, 0.5);
        clean.run (tone, 0.5);
        const auto after = rig.run (tone, 0.1);
        for (float x : after.left)
            ASSERT_TRUE (std::isfinite (x));
        EXPECT_NEAR (levelDb (after.left), levelDb (clean.run (tone, 0.1).left), 0.2);
    }
}

// A mono call runs the left channel as a stereo call would, and leaves the right alone.
TEST (EqSlotChannels, MonoCallsGiveTheStereoLeftChannel)
{
    const auto input = noise (0.5f, 11);
    for (const int engine : { EqSlot::versatileEngine, EqSlot::passiveEngine })
    {
        SCOPED_TRACE (engine);
        auto c = liftedMidBand (engine);
        c.vzmodel = 1;
        EqRig mono (c), stereo (c);
        const auto monoOut = mono.runSamples (input, 4800, {}, true);
        const auto stereoOut = stereo.runSamples (input, 4800);
        EXPECT_EQ (monoOut.left, stereoOut.left);
        for (size_t i = 0; i < monoOut.right.size(); ++i)
            ASSERT_EQ (monoOut.right[i], input (1, (int) i));
    }
}
} // namespace
