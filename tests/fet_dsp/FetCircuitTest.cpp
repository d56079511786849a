/*
 * Checks how settings, model and supply voltage become the values inside a channel's active
 * circuit, and what gain those values lead to. Each test prepares a fresh channel from a settings
 * struct, then either reads the derived fields at once or feeds a signal long enough for the
 * detector to settle before reading the reduction. Compressor, limiter and gate share one gain
 * reading, so tests of one stage hold the others idle, often with a ratio of 1 and the colour off.
 * Reduction is given in dB and is negative.
 */
#include "FetTestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace jx::fet;

namespace
{
using fettest::preparedChannel;
using fettest::runSine;
using fettest::settingsFor;
using jx::fet::FetSettings;
namespace fetModel = jx::fet::fetModel;

TEST (FetCircuit, Fet76CompressesWithAButtonAndNotWithout)
{
    FetSettings pressed = settingsFor (fetModel::fet76);
    FetSettings none = pressed;
    none.r4 = false;
    FetSettings attackOff = pressed;
    attackOff.atkoff = true;

    auto compressing = preparedChannel (pressed);
    runSine (compressing, 2.0, 48000);
    EXPECT_LT (compressing.activeCircuit().gainReductionDb(), -3.0);

    // Either switch alone must keep the detector at exactly zero, hence the exact comparison where
    // a tolerance would hide a small leak.
    for (const auto& s : { none, attackOff })
    {
        auto channel = preparedChannel (s);
        runSine (channel, 2.0, 48000);
        EXPECT_EQ (channel.activeCircuit().detector.control, 0.0);
        EXPECT_EQ (channel.activeCircuit().gainReductionDb(), 0.0);
    }
}

TEST (FetCircuit, Fet76ReleasesToZeroWhenButtonsAreLetGo)
{
    auto channel = preparedChannel (settingsFor (fetModel::fet76));
    runSine (channel, 2.0, 20000);
    ASSERT_GT (channel.activeCircuit().detector.control, 0.0);

    FetSettings released = settingsFor (fetModel::fet76);
    released.r4 = false;
    released.release = 50.0;
    // The same channel is updated, so the control built up above stays and has to decay; a new
    // channel would start at zero and prove nothing.
    channel.update (released);
    runSine (channel, 2.0, 96000);
    EXPECT_NEAR (channel.activeCircuit().gainReductionDb(), 0.0, 1.0e-6);
}

TEST (FetCircuit, Fet76IgnoresRatioAndThreshold)
{
    FetSettings a = settingsFor (fetModel::fet76);
    FetSettings b = a;
    b.ratio = 20.0;
    b.thresh = -50.0;
    auto first = preparedChannel (a);
    auto second = preparedChannel (b);
    for (int i = 0; i < 5000; ++i)
    {
        const double x = 1.5 * std::sin (i * 0.05);
        // Exact equality makes even a rounding difference count, which would show that ratio or
        // threshold had entered the calculation.
        ASSERT_EQ (first.process (x), second.process (x));
    }
}

TEST (FetCircuit, CrushWithRatioOneNeverCompresses)
{
    FetSettings s = settingsFor (fetModel::crush760);
    s.ratio = 1.4;   // snaps to 1
    // A very low threshold puts the sine far above it, so the absence of reduction comes from the
    // ratio and not from a quiet input.
    s.thresh = -60.0;
    auto channel = preparedChannel (s);
    EXPECT_EQ (channel.activeCircuit().detector.gain, 0.0);
    EXPECT_EQ (channel.activeCircuit().detector.ratio, 1.0);
    runSine (channel, 4.0, 48000);
    EXPECT_NEAR (channel.activeCircuit().gainReductionDb(), 0.0, 1.0e-9);
}

TEST (FetCircuit, DbLawSettlesNearItsRatioAboveThreshold)
{
    FetSettings s = settingsFor (fetModel::germanium);
    s.ratio = 4.0;
    s.thresh = -30.0;
    s.knee = 6;          // 0.3 dB knee
    // Colour off and a narrow knee leave little but the straight part of the law, so the
    // difference in reduction follows the ratio.
    s.coloron = false;
    s.attack = 1.0;
    s.release = 100.0;
    auto quiet = preparedChannel (s);
    auto loud = preparedChannel (s);
    runSine (quiet, 0.2, 96000);
    runSine (loud, 2.0, 96000);
    // 20 dB more input: a 4:1 ratio lets about 5 dB of it through, i.e. 15 dB more reduction.
    const double extraReduction = quiet.activeCircuit().gainReductionDb() - loud.activeCircuit().gainReductionDb();
    // From 0.2 to 2.0 is 20 dB, and 20 * (1 - 1/4) = 15. The tolerance allows for the detector
    // following a sine rather than a constant level.
    EXPECT_NEAR (extraReduction, 15.0, 1.5);
}

TEST (FetCircuit, LimiterThresholdAndOnePercentSlope)
{
    FetSettings s = settingsFor (fetModel::crush760);
    s.ratio = 1.0;
    s.coloron = false;
    s.limiter = true;
    auto channel = preparedChannel (s);
    // Full scale is 2.0 here, so 4 dB below it is 2 * 0.631, about 1.262.
    const double threshold = 2.0 * std::pow (10.0, -0.2);
    EXPECT_DOUBLE_EQ (channel.activeCircuit().limiterThreshold, threshold);

    // A constant input lets the limiter settle to one value. At twice the threshold, about 2.524,
    // the output should be 1.262 + 0.01 * 1.262, about 1.275.
    double y = 0.0;
    for (int i = 0; i < 96000; ++i)
        y = channel.process (2.0 * threshold);
    EXPECT_NEAR (y, threshold * 1.01, 1.0e-6);   // twice the threshold: the excess rises by 1 %

    s.limiter = false;
    channel.update (s);
    // A switched-off limiter is expressed as a threshold far above any normal signal, not as a
    // separate flag in this check.
    EXPECT_EQ (channel.activeCircuit().limiterThreshold, 1.0e9);
}

TEST (FetCircuit, GateDepthPerModeAndItsTwentyDecibelFloor)
{
    struct Case { bool hard; double dbBelow; double expectedDb; };
    // At 1 dB under the threshold, hard mode cuts 19 dB and soft mode 1 dB. Soft mode goes on dB
    // for dB, 6 for 6, until both modes stop at -20.
    const Case cases[] = {
        { true, 1.0, -19.0 }, { false, 1.0, -1.0 }, { false, 6.0, -6.0 }, { true, 10.0, -20.0 }, { false, 40.0, -20.0 },
    };
    for (const auto& c : cases)
    {
        FetSettings s = settingsFor (fetModel::crush760);
        s.ratio = 1.0;
        s.coloron = false;
        s.gateon = true;
        s.gatemode = c.hard;
        s.gatethresh = -40.0;
        auto channel = preparedChannel (s);
        // The level is relative to a full scale of 2.0: 1 dB below the -40 dB threshold is -41 dB,
        // about 0.0178.
        const double level = 2.0 * std::pow (10.0, (-40.0 - c.dbBelow) / 20.0);
        for (int i = 0; i < 96000 * 2; ++i)
            channel.process (level);
        const double gateDb = 20.0 * std::log10 (channel.activeCircuit().gateGain);
        EXPECT_NEAR (gateDb, c.expectedDb, 0.05) << c.hard << " " << c.dbBelow;
        // With a ratio of 1 the compressor adds nothing, so the total must equal the gate's share;
        // this shows that the gate is part of the reported reduction.
        EXPECT_NEAR (channel.activeCircuit().gainReductionDb(), c.expectedDb, 0.05);
    }
}

TEST (FetCircuit, SupplySagLowersThresholdsAtHalfStrength)
{
    // Half strength means that a supply of 0.8, 20 % low, acts as a factor of 0.9. In dB that is
    // about -0.92, which moves the threshold from -24 to about -24.92.
    const double offset = 20.0 * std::log10 (0.9);
    auto crush = preparedChannel (settingsFor (fetModel::crush760), 0.8);
    EXPECT_NEAR (crush.activeCircuit().detector.thresholdDb, -24.0 + offset, 1.0e-12);
    EXPECT_NEAR (crush.activeCircuit().outputStage.supplyFactor, 0.9, 1.0e-12);

    auto nominal = preparedChannel (settingsFor (fetModel::fet76), 1.0);
    auto sagging = preparedChannel (settingsFor (fetModel::fet76), 0.8);
    // This model has no dB threshold to shift, so the same factor scales its linear offset
    // directly.
    EXPECT_NEAR (sagging.activeCircuit().detector.offset, 0.9 * nominal.activeCircuit().detector.offset, 1.0e-12);
}

TEST (FetCircuit, DriveExpansionFollowsTheSnappedStage)
{
    struct Case { int model; int stage; double expected; };
    // One drive setting of 2.0 expands to 8.0 or 3.5 depending on model and stage. For fet76,
    // stages 1 and 2 share one value; crush760 gets that same value even at stage 0.
    const Case cases[] = {
        { fetModel::fet76, 0, 8.0 }, { fetModel::fet76, 1, 3.5 }, { fetModel::fet76, 2, 3.5 },
        { fetModel::crush760, 0, 3.5 }, { fetModel::germanium, 2, 8.0 }, { fetModel::precision, 0, 8.0 },
    };
    for (const auto& c : cases)
    {
        FetSettings s = settingsFor (c.model);
        s.stage = c.stage;
        s.drive = 2.0;
        auto channel = preparedChannel (s);
        EXPECT_DOUBLE_EQ (channel.activeCircuit().outputStage.drive, c.expected) << c.model << " " << c.stage;
        EXPECT_EQ (channel.activeCircuit().outputStage.stage, c.stage) << "the stage itself stays unsnapped";
    }
}

TEST (FetCircuit, ReleaseAndKneeRulesPerModel)
{
    FetSettings crush = settingsFor (fetModel::crush760);
    crush.autorel = true;
    crush.release = 50.0;
    crush.knee = 1;
    auto a = preparedChannel (crush);
    EXPECT_TRUE (a.activeCircuit().detector.autoRelease);
    // Automatic release replaces the 50 set above with a fixed 800 ms: 0.8 * 96000 = 76800
    // samples, a coefficient of about 0.000013.
    EXPECT_DOUBLE_EQ (a.activeCircuit().detector.releaseCoef, 1.0 - std::exp (-1.0 / (800.0 * 0.001 * 96000.0)));
    EXPECT_EQ (a.activeCircuit().detector.kneeDb, 3.0);

    for (int model : { fetModel::fet76, fetModel::germanium })
    {
        FetSettings s = settingsFor (model);
        s.autorel = true;
        // Auto release is requested for these models too and must be ignored, so the flag in the
        // settings cannot be taken as the state of the detector.
        EXPECT_FALSE (preparedChannel (s).activeCircuit().detector.autoRelease) << model;
    }

    FetSettings germanium = settingsFor (fetModel::germanium);
    germanium.knee = 1;
    // The knee setting is an index whose width depends on the model: index 1 is 3 dB for crush760,
    // 12 dB here and 0 dB for precision.
    EXPECT_EQ (preparedChannel (germanium).activeCircuit().detector.kneeDb, 12.0);

    FetSettings precision = settingsFor (fetModel::precision);
    precision.knee = 1;
    EXPECT_EQ (preparedChannel (precision).activeCircuit().precision.kneeDb, 0.0);
}

TEST (FetCircuit, PrecisionBypassesTheAnalogueCircuit)
{
    FetSettings s = settingsFor (fetModel::precision);
    s.ratio = 1.0;
    auto channel = preparedChannel (s);
    EXPECT_EQ (channel.activeCircuit().colourTarget, 0.0);
    for (int i = 0; i < 1000; ++i)
    {
        const double x = 3.0 * std::sin (i * 0.01);
        // A ratio of 1 and no colour leave no work to do, so the output must equal the input
        // exactly; even a multiplication that rounds would fail.
        ASSERT_EQ (channel.process (x), x);
    }
}

TEST (FetCircuit, BiasAndAsymmetryFromSettings)
{
    FetSettings blue = settingsFor (fetModel::fet76);
    blue.rev = true;
    EXPECT_NEAR (preparedChannel (blue).activeCircuit().asymmetry, 0.22, 1.0e-12);

    FetSettings biased = settingsFor (fetModel::germanium);
    biased.bias = -1.0;
    // Kept in a named variable, since circuit is read over several lines and must not outlive the
    // channel it comes from.
    const auto channel = preparedChannel (biased);
    const auto& circuit = channel.activeCircuit();
    // The terms add up to -1.25.
    EXPECT_NEAR (circuit.biasTarget, -2.0 - 0.05 + 0.35 + 0.45, 1.0e-12);
    // The lower limit applies here: -0.09 * 8 + 0.5 = -0.22, which is clamped to 0.02.
    EXPECT_NEAR (circuit.asymmetry, std::clamp ((0.47 - 0.06 - 0.5) * 8.0 + 0.5, 0.02, 0.98), 1.0e-12);
    EXPECT_EQ (circuit.inputScale, 14.0);
}
} // namespace
