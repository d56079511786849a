#include "VcaTestRig.h"

#include "shell/dsp/Oversampler.h"
#include "shell/dsp/UnitScatter.h"

#include <gtest/gtest.h>

#include <limits>

using namespace jx::strip;
using namespace jx::strip::test;

namespace
{
CompSlotControls quietColour()
{
    CompSlotControls c;
    c.model = 3;
    c.vcafeedthrough = 0.0f;
    return c;
}

// -------------------------------------------------------------------------------------------
// Latency: the oversampler's, to the whole sample, at every rate; with no gain reduction the
// engine is that delay and (at low level) nothing else.

class VcaLatency : public ::testing::TestWithParam<double>
{
};

TEST_P (VcaLatency, IsTheOversamplersAndAlignsTheSignal)
{
    const double rate = GetParam();
    auto c = quietColour();
    c.vcathresh = 0.0f;

    jx::Oversampler reference;
    reference.prepare (2, rate < 88200.0 ? 1 : 0, jx::OversamplingFilter::halfBandFir, 512, true);

    VcaRig rig (c, rate);
    EXPECT_EQ (rig.latency, (int) std::lround (reference.latency()));
    if (rate < 88200.0)
        EXPECT_GT (rig.latency, 0);
    else
        EXPECT_EQ (rig.latency, 0);

    // A quiet 200 Hz tone comes out delayed by the latency: closer there than one sample either side.
    const auto tone = sine (0.01, 200.0, rate);
    const auto out = rig.run (tone, 0.5);
    const auto errorAt = [&] (int delay)
    {
        double sum = 0.0;
        for (int i = 4000; i < (int) out.left.size(); ++i)
        {
            const double e = out.left[(size_t) i] - tone (0, i - delay);
            sum += e * e;
        }
        return std::sqrt (sum);
    };
    const double atLatency = errorAt (rig.latency);
    EXPECT_LT (atLatency, 0.05 * errorAt (rig.latency + 1));
    if (rig.latency > 0)
        EXPECT_LT (atLatency, 0.05 * errorAt (rig.latency - 1));
    EXPECT_EQ (out.gainReductionDb, 0.0f);
}

INSTANTIATE_TEST_SUITE_P (Rates, VcaLatency, ::testing::Values (44100.0, 48000.0, 96000.0, 192000.0));

// -------------------------------------------------------------------------------------------
// Steady gain reduction on a DC level, where the detectors settle without ripple.

struct SteadyCase
{
    const char* name;
    int law;
    float ratio;
    int knee;
    float levelDb;      // DC input level
    double expectedDb;
};

// "Console Bus" (feedback): above the knee g = (R - 1) / R x (level - Tc), with the class's
//   ratio R and threshold offset: 2.99:1 is class 0 (2:1, -3 dB), 3:1 class 1 (4:1, 0 dB).
// "RMS Punch" (feed-forward): slope x (rms level - T), the DC reading 3.01 dB above its peak;
//   1:1 is slope 0, 99.95:1 and above slope 1.
const SteadyCase steadyCases[] = {
    { "console_2_99_is_class_0", 0, 2.99f, 0, -6.0f, 0.5 * (-6.0 - (-20.0 - 3.0)) },
    { "console_3_is_class_1", 0, 3.0f, 0, -6.0f, 0.75 * (-6.0 - -20.0) },
    { "console_6_99_is_class_1", 0, 6.99f, 0, -6.0f, 0.75 * (-6.0 - -20.0) },
    { "console_7_is_class_2", 0, 7.0f, 0, -6.0f, 0.9 * (-6.0 - (-20.0 + 3.0)) },
    { "console_below_threshold_and_knee", 0, 4.0f, 0, -30.0f, 0.0 },
    { "rms_1_to_1_is_slope_0", 1, 1.0f, 0, -6.0f, 0.0 },
    { "rms_2_to_1", 1, 2.0f, 0, -6.0f, 0.5 * (-6.0 + 3.0103 - -20.0) },
    { "rms_99_9_to_1", 1, 99.9f, 0, -6.0f, (1.0 - 1.0 / 99.9) * (-6.0 + 3.0103 - -20.0) },
    { "rms_99_95_to_1_is_slope_1", 1, 99.95f, 0, -6.0f, -6.0 + 3.0103 - -20.0 },
    { "rms_100_to_1_is_slope_1", 1, 100.0f, 0, -6.0f, -6.0 + 3.0103 - -20.0 },
    { "rms_over_easy_above_its_knee", 1, 4.0f, 1, -6.0f, 0.75 * (-6.0 + 3.0103 - -20.0) },
    { "rms_over_easy_at_threshold", 1, 4.0f, 1, -23.0103f, 0.75 * 5.0 * 5.0 / 20.0 },
};

class VcaSteadyReduction : public ::testing::TestWithParam<SteadyCase>
{
};

TEST_P (VcaSteadyReduction, FollowsTheLawsRatioAndKnee)
{
    const auto& s = GetParam();
    auto c = quietColour();
    c.vcamodel = s.law;
    c.vcaratio = s.ratio;
    c.vcaknee = s.knee;
    c.vcathresh = -20.0f;
    c.vcaattack = 0;    // 0.1 ms
    c.vcarelease = 0;   // 0.1 s
    VcaRig rig (c);
    const auto out = rig.run (dc (dbToGain (s.levelDb)), 1.5);
    EXPECT_NEAR (out.gainReductionDb, s.expectedDb, 0.02);
}

INSTANTIATE_TEST_SUITE_P (Laws, VcaSteadyReduction, ::testing::ValuesIn (steadyCases),
                          [] (const auto& info) { return std::string (info.param.name); });

// -------------------------------------------------------------------------------------------
// "Auto" release: fast (100 ms) while the reduction stands more than 0.3 dB above its slow
// reference (after a transient), slow (12 s) once it is there or after long compression.

TEST (VcaAutoRelease, ReleasesFastAfterATransientAndSlowAfterSustainedCompression)
{
    auto c = quietColour();
    c.vcathresh = -30.0f;
    c.vcaratio = 4.0f;
    c.vcaattack = 0;
    c.vcarelease = 4;   // "Auto"
    const auto loud = dc (dbToGain (-10.0));
    const auto silence = dc (0.0);

    // A 100 ms burst: the slow reference has barely moved.
    VcaRig transient (c);
    const float burst = transient.run (loud, 0.1).gainReductionDb;
    ASSERT_GT (burst, 10.0f);
    const float after100ms = transient.run (silence, 0.1).gainReductionDb;
    EXPECT_LT (after100ms, 0.45f * burst);
    // Down at the reference, the 12 s rate holds what is left.
    const float settled = transient.run (silence, 1.0).gainReductionDb;
    const float secondLater = transient.run (silence, 1.0).gainReductionDb;
    EXPECT_GT (settled, 0.0f);
    EXPECT_LT (settled - secondLater, 0.15f * settled);

    // Ten seconds of compression: the reference stands at the reduction, so the release is slow
    // from the start.
    VcaRig sustained (c);
    const float held = sustained.run (loud, 10.0).gainReductionDb;
    const float heldAfter1s = sustained.run (silence, 1.0).gainReductionDb;
    EXPECT_GT (heldAfter1s, 0.85f * held);

    // Without "Auto" the release is the chosen one throughout (0.1 s).
    c.vcarelease = 0;
    VcaRig fixed (c);
    fixed.run (loud, 10.0);
    EXPECT_LT (fixed.run (silence, 1.0).gainReductionDb, 0.01f * held);
}

// -------------------------------------------------------------------------------------------
// The supply rail lowers the "Console Bus" threshold by 20 log10 of its factor, and only that.

struct RailCase
{
    int law;
    double expectedShiftDb;
};

const RailCase railCases[] = {
    { 0, 0.75 * 20.0 * std::log10 (1.0 / 0.75) },   // rail 0.5: factor 0.75, class 1 (4:1)
    { 1, 0.0 },
};

class VcaRail : public ::testing::TestWithParam<RailCase>
{
};

TEST_P (VcaRail, LowersOnlyTheConsoleThreshold)
{
    auto c = quietColour();
    c.vcamodel = GetParam().law;
    c.vcathresh = -20.0f;
    c.vcaknee = 0;
    c.vcaattack = 0;
    c.vcarelease = 0;
    VcaRig nominal (c);
    c.rail = 0.5f;
    VcaRig sagging (c);
    const auto level = dc (dbToGain (-6.0));
    EXPECT_NEAR (sagging.run (level, 1.5).gainReductionDb - nominal.run (level, 1.5).gainReductionDb,
                 GetParam().expectedShiftDb, 0.02);
}

INSTANTIATE_TEST_SUITE_P (Laws, VcaRail, ::testing::ValuesIn (railCases));

// -------------------------------------------------------------------------------------------
// Cells: scatter per unit, partner values with pair drift, feedthrough law.

TEST (VcaCells, UnitOneWithoutPairDriftHasNoScatter)
{
    VcaRig rig;
    for (int type = 0; type < 2; ++type)
    {
        const auto& l = rig.engine->cell (0, type);
        const auto& r = rig.engine->cell (1, type);
        EXPECT_EQ (l.level, r.level);
        EXPECT_EQ (l.asymmetry, r.asymmetry);
        EXPECT_EQ (l.feedthrough, r.feedthrough);
        EXPECT_EQ (l.clip, r.clip);
        EXPECT_EQ (l.asymmetry, 0.0);   // no asymmetry without symmetry or scatter
    }
    EXPECT_EQ (rig.engine->cell (0, 0).clip, 4.4);
    EXPECT_EQ (rig.engine->cell (0, 1).clip, 6.3);
}

TEST (VcaCells, EveryOtherUnitScattersAndPairOneTakesThePartnersValues)
{
    for (int unit = 2; unit <= 8; ++unit)
    {
        CompSlotControls c;
        c.unit = unit;
        VcaRig own (c);
        for (int type = 0; type < 2; ++type)
        {
            const auto& l = own.engine->cell (0, type);
            EXPECT_NE (l.clip, type == 0 ? 4.4 : 6.3) << "unit " << unit;
            EXPECT_NE (l.asymmetry, 0.0) << "unit " << unit;
        }

        // Pair 1: the right channel is the partner's own right channel.
        c.pair = 1.0f;
        VcaRig paired (c);
        CompSlotControls p;
        p.unit = jx::partnerUnit (unit);
        VcaRig partner (p);
        for (int type = 0; type < 2; ++type)
        {
            const auto& a = paired.engine->cell (1, type);
            const auto& b = partner.engine->cell (1, type);
            EXPECT_EQ (a.level, b.level) << "unit " << unit;
            EXPECT_EQ (a.asymmetry, b.asymmetry) << "unit " << unit;
            EXPECT_EQ (a.feedthrough, b.feedthrough) << "unit " << unit;
            EXPECT_EQ (a.clip, b.clip) << "unit " << unit;
            // ...while the left channel stays the unit's own.
            EXPECT_EQ (paired.engine->cell (0, type).level, own.engine->cell (0, type).level);
        }
    }
}

TEST (VcaCells, FeedthroughZeroRemovesItAndTwoIsSixteenTimesOne)
{
    // The burst's attack moves the control signal fast; everything but the feedthrough is alike.
    const auto burst = [] (int, int i) { return i < 4800 ? 0.0f : (float) (0.5 * std::sin (0.6 * i)); };
    std::vector<Rendered> outs;
    for (const float amount : { 0.0f, 1.0f, 2.0f })
    {
        CompSlotControls c;
        c.vcafeedthrough = amount;
        c.vcaattack = 0;
        VcaRig rig (c);
        for (int type = 0; type < 2; ++type)
            for (int ch = 0; ch < 2; ++ch)
                if (amount == 0.0f)
                    EXPECT_EQ (rig.engine->cell (ch, type).feedthrough, 0.0);
        outs.push_back (rig.run (burst, 0.3));
    }

    std::vector<float> one (outs[0].left.size()), two (one.size());
    for (size_t i = 0; i < one.size(); ++i)
    {
        one[i] = outs[1].left[i] - outs[0].left[i];
        two[i] = outs[2].left[i] - outs[0].left[i];
    }
    const double leak = rms (one, 0, one.size());
    EXPECT_GT (leak, 1.0e-6);
    EXPECT_NEAR (rms (two, 0, two.size()) / leak, 16.0, 0.1);
}

// -------------------------------------------------------------------------------------------
// Make-up, calibration, side chain.

struct MakeUpCase
{
    float db;
    bool muted;
};

const MakeUpCase makeUpCases[] = { { -100.0f, true }, { -140.0f, true }, { -99.9f, false }, { 0.0f, false } };

class VcaMakeUp : public ::testing::TestWithParam<MakeUpCase>
{
};

TEST_P (VcaMakeUp, AtOrBelowMinus100MutesTheOutput)
{
    auto c = quietColour();
    VcaRig unity (c);
    c.vcamakeup = GetParam().db;
    VcaRig rig (c);
    const auto tone = sine (0.1, 440.0, 48000.0);
    const auto out = rig.run (tone, 0.2);
    const double level = rms (out.left, 4800, out.left.size());
    if (GetParam().muted)
        EXPECT_EQ (level, 0.0);
    else
        EXPECT_NEAR (level / rms (unity.run (tone, 0.2).left, 4800, out.left.size()), dbToGain (GetParam().db), 1.0e-3 * dbToGain (GetParam().db));
}

INSTANTIATE_TEST_SUITE_P (Levels, VcaMakeUp, ::testing::ValuesIn (makeUpCases));

TEST (VcaCalibration, DrivesTheCircuitHarderWithoutChangingTheLevel)
{
    std::vector<double> quiet, loudReduction;
    for (const float cal : { 1.0f, 2.0f, 3.0f })
    {
        CompSlotControls c;
        c.cal = cal;
        c.vcathresh = -20.0f;
        VcaRig below (c);
        const auto out = below.run (sine (dbToGain (-40.0), 300.0, 48000.0), 0.5);
        quiet.push_back (rms (out.left, 4800, out.left.size()));

        c.vcarelease = 0;
        VcaRig above (c);
        loudReduction.push_back (above.run (dc (dbToGain (-10.0)), 1.0).gainReductionDb);
    }
    for (size_t i = 1; i < quiet.size(); ++i)
    {
        EXPECT_NEAR (20.0 * std::log10 (quiet[i] / quiet[0]), 0.0, 0.01);
        EXPECT_GT (loudReduction[i], loudReduction[i - 1] + 2.0);
    }
}

TEST (VcaSidechain, ChoiceZeroHasNoFilterAndTheOthersIgnoreDc)
{
    for (int choice = 0; choice < 4; ++choice)
    {
        auto c = quietColour();
        c.vcaschpf = choice;
        c.vcathresh = -20.0f;
        c.vcarelease = 0;   // the step's onset passes the filter; let it go quickly
        VcaRig rig (c);
        const float reduction = rig.run (dc (0.5), 2.0).gainReductionDb;
        if (choice == 0)
            EXPECT_GT (reduction, 5.0f);
        else
            EXPECT_LT (reduction, 0.01f) << "choice " << choice;
    }
}

// -------------------------------------------------------------------------------------------
// Law and cell changes glide over 30 ms instead of stepping.

TEST (VcaGlides, LawChangeMovesTheReductionOverThirtyMilliseconds)
{
    auto c = quietColour();
    c.vcathresh = -30.0f;
    c.vcaknee = 0;
    c.vcaattack = 0;
    c.vcarelease = 0;
    VcaRig rig (c, 48000.0, 48);     // 1 ms blocks
    const auto level = dc (dbToGain (-6.0));
    const float console = rig.run (level, 1.0).gainReductionDb;

    std::vector<float> path;
    for (int ms = 0; ms < 60; ++ms)
        path.push_back (rig.run (level, 0.001, 48000 + ms * 48, [] (CompSlotControls& controls, int) { controls.vcamodel = 1; })
                            .gainReductionDb);
    const float rmsLaw = path.back();
    ASSERT_GT (std::abs (rmsLaw - console), 2.0f);
    // Half way after about 15 ms, there after 30 ms, and no step larger than a thirtieth of the way.
    EXPECT_NEAR ((path[14] - console) / (rmsLaw - console), 0.5, 0.1);
    EXPECT_NEAR (path[31], rmsLaw, 0.05);
    for (size_t i = 1; i < path.size(); ++i)
        EXPECT_LT (std::abs (path[i] - path[i - 1]), std::abs (rmsLaw - console) / 20.0f);
}

// -------------------------------------------------------------------------------------------
// Bad input: never a non-finite sample or a negative meter, and the engine comes back.

TEST (VcaBadInput, NonFiniteSamplesGiveFiniteOutputAndTheEngineRecovers)
{
    CompSlotControls c;
    c.vcarelease = 0;
    const auto tone = sine (0.25, 220.0, 48000.0);
    const auto broken = [&] (int ch, int i)
    {
        if (i >= 4800 && i < 4900)
            return i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN()
                 : (i % 3 == 1 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity());
        if (i >= 5000 && i < 5010)
            return 3.0e38f;
        return tone (ch, i);
    };

    for (int law = 0; law < 2; ++law)
    {
        c.vcamodel = law;
        VcaRig damaged (c), clean (c);
        const auto out = damaged.run (broken, 3.0);
        const auto reference = clean.run (tone, 3.0);
        for (size_t i = 0; i < out.left.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (out.left[i]) && std::isfinite (out.right[i])) << "law " << law << " sample " << i;
        }
        EXPECT_GE (out.gainReductionDb, 0.0f);
        const size_t tail = out.left.size() - 4800;
        EXPECT_NEAR (rms (out.left, tail, out.left.size()) / rms (reference.left, tail, out.left.size()), 1.0, 0.01)
            << "law " << law;
    }
}

TEST (VcaBadInput, SettingsOutsideTheirRangesAreHeldInside)
{
    CompSlotControls c;
    c.vcamodel = 7;
    c.vcacell = -2;
    c.vcathresh = std::numeric_limits<float>::quiet_NaN();
    c.vcaratio = 1.0e9f;
    c.vcaattack = 99;
    c.vcarelease = -3;
    c.vcaschpf = 12;
    c.vcafeedthrough = std::numeric_limits<float>::infinity();
    c.vcasymmetry = -5.0f;
    c.unit = 40;
    c.pair = 3.0f;
    c.rail = std::numeric_limits<float>::quiet_NaN();
    c.cal = -1.0f;
    c.vcamakeup = std::numeric_limits<float>::quiet_NaN();

    const auto s = VcaSettings::fromControls (c);
    EXPECT_EQ (s.law, 1);
    EXPECT_EQ (s.cell, 0);
    EXPECT_EQ (s.threshold, -18.0);
    EXPECT_EQ (s.ratio, 100.0);
    EXPECT_EQ (s.attack, 30.0);
    EXPECT_EQ (s.release, 0.1);
    EXPECT_FALSE (s.autoRelease);
    EXPECT_EQ (s.sidechainHz, 200.0);
    EXPECT_EQ (s.feedthrough, 1.0);
    EXPECT_EQ (s.symmetry, -1.0);
    EXPECT_EQ (s.unit, 8);
    EXPECT_EQ (s.pair, 1.0);

    VcaRig rig (c);
    const auto out = rig.run (sine (0.8, 100.0, 48000.0), 0.5);
    for (const float x : out.left)
        ASSERT_TRUE (std::isfinite (x));
    EXPECT_GE (out.gainReductionDb, 0.0f);
}
} // namespace

namespace
{
// A mono call on a stereo engine: one channel drives both detector inputs and the left cells, so
// it is the left channel of a stereo run with the same signal on both sides.
TEST (VcaMono, OneChannelIsTheLeftOfTheSameSignalInStereo)
{
    CompSlotControls c;
    c.vcathresh = -30.0f;
    VcaRig stereo (c);
    const auto tone = sine (0.5, 150.0, 48000.0);
    const auto both = stereo.run (tone, 0.3);

    VcaRig mono (c);
    std::vector<float> x (both.left.size());
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = tone (0, (int) i);
    for (size_t done = 0; done < x.size(); done += 512)
    {
        mono.engine->configure (c);
        float* block[] = { x.data() + done };
        mono.engine->process (block, 1, (int) std::min<size_t> (512, x.size() - done));
    }
    EXPECT_EQ (x, both.left);
    EXPECT_EQ (mono.engine->meters().gainReductionDb, both.gainReductionDb);
}

// After reset the detector and cells wait for the next configure: at unity make-up the audio
// passes untouched.
TEST (VcaReset, PassesAudioUntouchedUntilConfigured)
{
    CompSlotControls c;
    c.vcathresh = -60.0f;
    VcaRig rig (c, 96000.0);   // no oversampling: untouched means bit for bit
    rig.run (sine (0.5, 100.0, 96000.0), 0.1);
    rig.engine->reset();
    std::vector<float> left (256, 0.25f), right (256, -0.25f);
    float* block[] = { left.data(), right.data() };
    rig.engine->process (block, 2, 256);
    EXPECT_EQ (left, std::vector<float> (256, 0.25f));
    EXPECT_EQ (rig.engine->meters().gainReductionDb, 0.0f);
}

} // namespace
