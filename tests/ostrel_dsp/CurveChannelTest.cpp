/*
 * Drives a compressor channel that holds two states and checks what happens when its controls
 * change. From rest, a new curve or unit goes into the other state, which becomes the active one
 * and starts from the gain already held while a crossfade counts down once per sample; the other
 * controls tested keep the same state active. Further tests cover the link glide, the stereo
 * helpers, the supply limits and a restart. The order is prepare, then update, then samples.
 */
#include "plugins/ostrel/dsp/CurveChannel.h"
#include "plugins/ostrel/dsp/CurveMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace jx::ostrel;

namespace
{
constexpr double engineRate = 96000.0;

/** A channel compressing a loud 200 Hz tone, so a change has a gain reduction to carry over. */
struct Compressing
{
    CurveChannel channel;
    CurveSettings settings;
    // The tone's phase carries on from call to call; restarting at zero would put a jump in the
    // input that the crossfade test could mistake for a click in the fade.
    int position = 0;

    explicit Compressing (int ratio = 4)
    {
        settings.ratioIndex = ratio;
        channel.prepare (engineRate);
        channel.update (settings);
        // These 19200 samples build up the reduction; CurveChange asserts a held gain below 0.5
        // before it changes anything.
        run ((int) (0.2 * engineRate));
    }

    double run (int samples)
    {
        double y = 0.0;
        for (int i = 0; i < samples; ++i, ++position)
            y = channel.processSample (1.5 * std::sin (2.0 * M_PI * 200.0 * position / engineRate));
        return y;
    }
};
} // namespace

TEST (CurveChannel, FirstUpdateLoadsStateAWithoutCrossfade)
{
    CurveChannel channel;
    channel.prepare (engineRate);
    EXPECT_EQ (channel.crossfadeLength(), (int) (0.03 * engineRate));

    CurveSettings s;
    s.ratioIndex = 7;
    channel.update (s);
    EXPECT_EQ (channel.activeIndex(), 0);
    EXPECT_EQ (channel.crossfadeRemaining(), 0);
    EXPECT_EQ (channel.activeState().curveIndex, 7);
}

//==============================================================================
struct ChangeCase
{
    const char* label;
    // Edits the settings, which are handed over at the next update, or calls a setter on the
    // channel directly, as the unit and supply cases do.
    std::function<void (CurveSettings&, CurveChannel&)> change;
    bool crossfades;
};

class CurveChange : public ::testing::TestWithParam<ChangeCase> {};

TEST_P (CurveChange, OnlyCurveAndUnitChangesCrossfade)
{
    const auto& c = GetParam();
    Compressing fixture;
    const int before = fixture.channel.activeIndex();
    // Copied before the change, since activeState() may afterwards refer to the other state.
    const double heldGain = fixture.channel.activeState().gain;
    ASSERT_LT (heldGain, 0.5);

    c.change (fixture.settings, fixture.channel);
    fixture.channel.update (fixture.settings);

    if (c.crossfades)
    {
        EXPECT_NE (fixture.channel.activeIndex(), before) << c.label;
        EXPECT_EQ (fixture.channel.crossfadeRemaining(), fixture.channel.crossfadeLength()) << c.label;
        // The new state starts where the old one is, so the change does not pump.
        EXPECT_NEAR (fixture.channel.activeState().gain, heldGain, 1.0e-9) << c.label;
    }
    else
    {
        EXPECT_EQ (fixture.channel.activeIndex(), before) << c.label;
        EXPECT_EQ (fixture.channel.crossfadeRemaining(), 0) << c.label;
    }
}

// Tests are named by index, such as case5 for the audio mode row, because GoogleTest names allow
// no spaces and that label has one.
INSTANTIATE_TEST_SUITE_P (Controls, CurveChange, ::testing::Values (
    ChangeCase { "ratio", [] (CurveSettings& s, CurveChannel&) { s.ratioIndex = 7; }, true },
    ChangeCase { "british", [] (CurveSettings& s, CurveChannel&) { s.british = true; }, true },
    ChangeCase { "unit", [] (CurveSettings&, CurveChannel& c) { c.setTolerances ({ 0.45, -0.3, 0.35, -0.2 }); }, true },
    ChangeCase { "attack", [] (CurveSettings& s, CurveChannel&) { s.attack = 1.0; }, false },
    ChangeCase { "release", [] (CurveSettings& s, CurveChannel&) { s.release = 9.0; }, false },
    ChangeCase { "audio mode", [] (CurveSettings& s, CurveChannel&) { s.audioMode = 2; }, false },
    ChangeCase { "detector", [] (CurveSettings& s, CurveChannel&) { s.detectorBand = true; }, false },
    ChangeCase { "colour", [] (CurveSettings& s, CurveChannel&) { s.colour = false; }, false },
    ChangeCase { "trim", [] (CurveSettings& s, CurveChannel&) { s.distortionTrim = 2.0; }, false },
    ChangeCase { "supply", [] (CurveSettings&, CurveChannel& c) { c.setSupplyGain (0.7); }, false }),
    [] (const auto& test) { return "case" + std::to_string (test.index); });

TEST (CurveChannel, CrossfadeIsSmoothAndEndsOnTheNewCurve)
{
    Compressing fixture;
    // One sample is taken before the change, so the first step measured spans the switch itself.
    double previous = fixture.run (1);
    fixture.settings.ratioIndex = 0;   // 1:1: the reduction has to go away
    fixture.channel.update (fixture.settings);

    double largestStep = 0.0;
    for (int i = 0; i < fixture.channel.crossfadeLength(); ++i)
    {
        const double y = fixture.run (1);
        largestStep = std::max (largestStep, std::abs (y - previous));
        previous = y;
    }
    EXPECT_EQ (fixture.channel.crossfadeRemaining(), 0);
    EXPECT_EQ (fixture.channel.activeState().curveIndex, 0);
    // A 200 Hz tone at full swing moves at most ~0.02 per sample at 96 kHz.
    EXPECT_LT (largestStep, 0.05);
}

TEST (CurveChannel, AChangeDuringACrossfadeReloadsTheWeakerState)
{
    // Early in a fade the old state still dominates: it keeps playing and the new one is replaced.
    Compressing early;
    early.settings.ratioIndex = 7;
    early.channel.update (early.settings);
    const int first = early.channel.activeIndex();
    // A quarter of 2880 samples is 720, so the incoming state still has the smaller share. Its
    // index stays active while its curve goes from 7 to 2 and the countdown starts again at full
    // length.
    early.run (early.channel.crossfadeLength() / 4);
    early.settings.ratioIndex = 2;
    early.channel.update (early.settings);
    EXPECT_EQ (early.channel.activeIndex(), first);
    EXPECT_EQ (early.channel.activeState().curveIndex, 2);
    EXPECT_EQ (early.channel.crossfadeRemaining(), early.channel.crossfadeLength());

    // Late in a fade the new state dominates: the old one is replaced.
    Compressing late;
    late.settings.ratioIndex = 7;
    late.channel.update (late.settings);
    const int second = late.channel.activeIndex();
    // After 2160 of 2880 samples the state with curve 7 has the larger share, so it becomes the
    // outgoing one and keeps its curve while the other state takes over as active.
    late.run (3 * late.channel.crossfadeLength() / 4);
    late.settings.ratioIndex = 2;
    late.channel.update (late.settings);
    EXPECT_NE (late.channel.activeIndex(), second);
    EXPECT_EQ (late.channel.state (second).curveIndex, 7);
}

TEST (CurveChannel, LinkGlidesAtMostAThousandthPerSample)
{
    CurveChannel channel;
    channel.prepare (engineRate);
    channel.update ({});
    channel.setLinkTarget (1.0);

    channel.processSample (0.0);
    EXPECT_DOUBLE_EQ (channel.linkValue(), 0.001);
    // Together with the first sample these make 999 steps of 0.001. The thousandth reaches 1.0,
    // and one more shows that the glide stops there.
    for (int i = 0; i < 998; ++i)
        channel.processSample (0.0);
    EXPECT_NEAR (channel.linkValue(), 0.999, 1.0e-9);
    channel.processSample (0.0);
    channel.processSample (0.0);
    EXPECT_NEAR (channel.linkValue(), 1.0, 1.0e-12);

    channel.setLinkTarget (7.0);   // held at full link
    channel.processSample (0.0);
    EXPECT_LE (channel.linkValue(), 1.0);
}

TEST (CurveChannel, StereoHelpersShareDetectorAndImage)
{
    CurveChannel left, right;
    for (auto* c : { &left, &right })
    {
        c->prepare (engineRate);
        c->update ({});
        c->setLinkTarget (1.0);
    }

    for (int i = 0; i < 9600; ++i)
    {
        left.processSample (1.5 * std::sin (2.0 * M_PI * 200.0 * i / engineRate));
        right.processSample (0.01 * std::sin (2.0 * M_PI * 200.0 * i / engineRate));
        // Exchanged after both channels have processed the sample, so each can only use the
        // other's detector value from the sample before.
        CurveChannel::exchangeDetectors (left, right);
    }
    EXPECT_EQ (right.crossDetectorValue(), left.activeState().detectorSignal);
    EXPECT_EQ (left.crossDetectorValue(), right.activeState().detectorSignal);
    // Linked, the quiet side is pulled down by the loud one but less than it.
    EXPECT_GT (right.activeState().reductionDb(), 1.0);
    EXPECT_LT (right.activeState().reductionDb(), left.activeState().reductionDb());

    // Read before linkImage, which changes the reductions. The link rises by 0.001 per sample and
    // has long been full after 9600, so both sides end at the larger reduction.
    const double loudest = left.activeState().reductionDb();
    CurveChannel::linkImage (left, right);
    EXPECT_NEAR (right.activeState().reductionDb(), loudest, 1.0e-6);
    EXPECT_NEAR (left.activeState().reductionDb(), loudest, 1.0e-6);
}

TEST (CurveChannel, SupplyFromOutsideIsBounded)
{
    CurveChannel channel;
    const double nan = std::numeric_limits<double>::quiet_NaN();

    // A NaN falls back to 1.0, while the other values are held between 0 and maximumSupply. The
    // first entry spells out std::pair so that the braced ones after it have a type.
    for (const auto& [given, held] : { std::pair { nan, 1.0 }, { -3.0, 0.0 }, { 0.6, 0.6 }, { 1.0e9, CurveChannel::maximumSupply } })
    {
        channel.setSupplyGain (given);
        EXPECT_EQ (channel.supplyGain(), held);
    }

    // A dead rail still leaves a positive supply factor: no division by zero in the colour.
    channel.prepare (engineRate);
    channel.setSupplyGain (0.0);
    channel.update ({});
    EXPECT_GT (channel.activeState().supplyFactor, 0.5);
    EXPECT_TRUE (std::isfinite (channel.processSample (0.9)));
}

TEST (CurveChannel, PrepareStartsOverInStateA)
{
    Compressing fixture;
    fixture.settings.ratioIndex = 7;
    fixture.channel.update (fixture.settings);
    // The channel must have left state A, or the index check after prepare would prove nothing.
    ASSERT_EQ (fixture.channel.activeIndex(), 1);

    fixture.channel.prepare (engineRate);
    fixture.channel.update (fixture.settings);
    EXPECT_EQ (fixture.channel.activeIndex(), 0);
    EXPECT_EQ (fixture.channel.crossfadeRemaining(), 0);
    EXPECT_EQ (fixture.channel.activeState().gain, 1.0);
}
