/*
 * Checks one channel's curve state directly, with no processor around it. Each test passes
 * settings through a freshly prepared channel and works on the copy of its active state that comes
 * back. Some read values that update() has already derived, such as threshold, rails and
 * coefficients; others feed computeGain() a detector level, or processSample() audio, and look at
 * the gain and the meters. Expected numbers are mostly written as the arithmetic behind them, at
 * 96 kHz.
 */
#include "plugins/ostrel/dsp/CurveChannel.h"
#include "plugins/ostrel/dsp/CurveMath.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace jx::ostrel;

namespace
{
constexpr double engineRate = 96000.0;

CurveSettings settingsFor (int ratio, bool british = false, double release = 5.0)
{
    CurveSettings s;
    s.ratioIndex = ratio;
    s.british = british;
    s.release = release;
    return s;
}

/** The active state of a freshly prepared channel with these settings. */
CurveState stateFor (const CurveSettings& s, double supply = 1.0, UnitTolerances tolerances = {})
{
    // Supply gain and tolerances go in before update(), as the tests expect them in the returned
    // thresholds, rails and scales without a further call. The return is by value, so the state
    // outlives this local channel.
    CurveChannel channel;
    channel.prepare (engineRate);
    channel.setSupplyGain (supply);
    channel.setTolerances (tolerances);
    channel.update (s);
    return channel.activeState();
}

/** The detector level of a peak at `dB` (the detector reads half the level as 0 dB). */
double levelOf (double dB)
{
    return 2.0 * std::pow (10.0, dB / 20.0);
}
} // namespace

//==============================================================================
struct LawCase
{
    const char* label;
    int ratio;
    bool british;
    double release;
    double inputDb;
    double expectedReduction;
};

class CurveLaw : public ::testing::TestWithParam<LawCase> {};

TEST_P (CurveLaw, StaticReductionFollowsTheSoftKnee)
{
    const auto c = GetParam();
    auto state = stateFor (settingsFor (c.ratio, c.british, c.release));

    // One call is enough: the static reduction shows the full curve value at once, while the gain
    // itself is smoothed over time.
    state.computeGain (levelOf (c.inputDb));
    EXPECT_NEAR (state.staticReductionDb, c.expectedReduction, 1.0e-6) << c.label;
}

// Inside a knee of width W the reduction is slope * (over + W/2)^2 / (2W). For 2:1 at release 0
// the threshold is -30 dB, so -23 dB is 7 over, and W = 15 gives 0.5 * 14.5^2 / 30 = 3.50 dB.
// Above the knee it is slope * over. Cases are named by index because GoogleTest names cannot hold
// the spaces and colons of the labels.
INSTANTIATE_TEST_SUITE_P (Curves, CurveLaw, ::testing::Values (
    LawCase { "1:1 never reduces", 0, false, 5.0, 0.0, 0.0 },
    LawCase { "4:1 above the knee", 3, false, 5.0, -6.0, 0.75 * 20.0 },
    LawCase { "4:1 below the knee", 3, false, 5.0, -31.0, 0.0 },
    LawCase { "Nuke holds the threshold", 7, false, 5.0, -10.0, 10.0 },
    LawCase { "Nuke inside its knee", 7, false, 5.0, -20.0, 0.5 * 0.5 / 2.0 },
    LawCase { "British at its threshold", 0, true, 5.0, -26.0, 0.935 * 1.5 * 1.5 / 6.0 },
    LawCase { "British below the cap", 0, true, 5.0, -20.0, 0.935 * 6.0 },
    LawCase { "British capped at 11 dB", 0, true, 5.0, 0.0, 11.0 },
    LawCase { "2:1 knee 15 dB at release 0", 1, false, 0.0, -23.0, 0.5 * 14.5 * 14.5 / 30.0 },
    LawCase { "2:1 knee 30 dB at release 10", 1, false, 10.0, -23.0, 0.5 * 22.0 * 22.0 / 60.0 },
    LawCase { "2:1 British keeps its knee", 1, true, 10.0, -23.0, 0.5 * 14.5 * 14.5 / 30.0 }),
    [] (const auto& test) { return "case" + std::to_string (test.index); });

TEST (CurveState, OneToOneLeavesTheGainAloneAndOnlyColours)
{
    auto s = settingsFor (0);
    auto coloured = stateFor (s);
    s.colour = false;
    auto plain = stateFor (s);

    double difference = 0.0;
    for (int i = 0; i < 9600; ++i)
    {
        const double x = 1.8 * std::sin (2.0 * M_PI * 100.0 * i / engineRate);
        EXPECT_EQ (plain.processSample (x, 0.0, 0.0), x);
        difference = std::max (difference, std::abs (coloured.processSample (x, 0.0, 0.0) - x));
    }

    EXPECT_EQ (coloured.gain, 1.0);
    EXPECT_GT (difference, 1.0e-4);       // the colour stages act
    EXPECT_GT (coloured.distortionMeter(), 0.0);
}

TEST (CurveState, AttackPullsTheGainDownAndReleaseLetsItBack)
{
    auto fast = stateFor (settingsFor (3));
    auto s = settingsFor (3);
    // A larger attack setting is slower, so after the same 48 samples this state must have reduced
    // less than `fast`.
    s.attack = 10.0;
    auto slow = stateFor (s);

    for (int i = 0; i < 48; ++i)   // half a millisecond
    {
        fast.computeGain (levelOf (0.0));
        slow.computeGain (levelOf (0.0));
    }
    EXPECT_LT (fast.gain, slow.gain);
    EXPECT_LT (slow.gain, 1.0);

    for (int i = 0; i < (int) engineRate * 20; ++i)
        fast.computeGain (0.0);
    EXPECT_NEAR (fast.gain, 1.0, 1.0e-3);
}

TEST (CurveState, TwoStageReleaseRecoversFasterFromAShortBurst)
{
    // Gives the reduction still present 100 ms after a burst ends. A 3 s burst must hold over 3 dB
    // more than a 20 ms one, so recovery depends on how long the gain was held down.
    const auto after = [] (int burstSamples)
    {
        auto state = stateFor (settingsFor (7, false, 8.0));
        for (int i = 0; i < burstSamples; ++i)
            state.computeGain (levelOf (0.0));
        for (int i = 0; i < (int) (0.1 * engineRate); ++i)
            state.computeGain (0.0);
        return state.reductionDb();
    };

    EXPECT_LT (after ((int) (0.02 * engineRate)) + 3.0, after ((int) (3.0 * engineRate)));
}

TEST (CurveState, DistTrimDrivesHarderAtTheTopOfItsTravel)
{
    // Up to 1 the drive equals the trim; above it 1.25 * (trim - 1)^3 is added, so 1.5 gives
    // 1.65625 and 2 gives 3.25. Current equals target because a fresh channel starts on its
    // setting instead of gliding there.
    for (const auto& [trim, drive] : { std::pair { 0.5, 0.5 }, { 1.0, 1.0 }, { 1.5, 1.5 + 1.25 * 0.125 }, { 2.0, 3.25 } })
    {
        auto s = settingsFor (4);
        s.distortionTrim = trim;
        const auto state = stateFor (s);
        EXPECT_DOUBLE_EQ (state.trim.target, drive) << trim;
        EXPECT_DOUBLE_EQ (state.trim.current, drive) << trim;
    }
}

TEST (CurveState, SupplySagLowersTheThresholdAndTheRails)
{
    const auto nominal = stateFor (settingsFor (4));
    const auto sagging = stateFor (settingsFor (4), 0.5);
    // The sag comes through at 45 %: a supply of 0.5 gives 0.775, which lowers the threshold by
    // 2.21 dB and the first rail from 6.3 to about 4.88.
    const double d = (0.5 - 1.0) * 0.45 + 1.0;

    EXPECT_DOUBLE_EQ (sagging.supplyFactor, d);
    EXPECT_NEAR (sagging.thresholdDb - nominal.thresholdDb, 20.0 * std::log10 (d), 1.0e-12);

    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_NEAR (sagging.stages[k].rail, d * nominal.stages[k].rail, 1.0e-12);
    EXPECT_DOUBLE_EQ (nominal.stages[0].rail, 6.3);
    EXPECT_DOUBLE_EQ (nominal.stages[2].rail, 4.2);
}

TEST (CurveState, UnitTolerancesShiftTheBritishThresholdAndScaleTheRest)
{
    const UnitTolerances unit { 1.0, -1.0, 1.0, 1.0 };

    const auto british = stateFor (settingsFor (0, true), 1.0, unit);
    EXPECT_DOUBLE_EQ (british.thresholdDb, -25.5);
    EXPECT_DOUBLE_EQ (british.capDb, 11.5);

    const auto modern = stateFor (settingsFor (3), 1.0, unit);
    EXPECT_DOUBLE_EQ (modern.thresholdDb, -26.0);   // c acts in British mode only
    EXPECT_DOUBLE_EQ (modern.driveScale, 1.15);
    EXPECT_DOUBLE_EQ (modern.cornerScale, 1.1);
    EXPECT_NEAR (modern.bandLowCoef, 1.0 - std::exp (-2.0 * M_PI * 3200.0 * 1.1 / engineRate), 1.0e-15);

    // b scales the times: 3 % shorter here.
    const auto nominal = stateFor (settingsFor (3));
    // Inverts coef = 1 - exp(-1 / (rate * t)) to get seconds back, because the times scale by 0.97
    // and the coefficients do not.
    const double attackSeconds = -1.0 / (engineRate * std::log (1.0 - nominal.attackCoef));
    const double shortened = -1.0 / (engineRate * std::log (1.0 - modern.attackCoef));
    EXPECT_NEAR (shortened / attackSeconds, 0.97, 1.0e-9);
}

TEST (CurveState, BandDetectorEmphasisesPresence)
{
    const auto detectorPeak = [] (bool band, double hz)
    {
        auto s = settingsFor (4);
        s.detectorBand = band;
        auto state = stateFor (s);
        double peak = 0.0;
        for (int i = 0; i < 9600; ++i)
        {
            state.processSample (0.1 * std::sin (2.0 * M_PI * hz * i / engineRate), 0.0, 0.0);
            if (i > 4800)
                peak = std::max (peak, std::abs (state.detectorSignal));
        }
        return peak;
    };

    EXPECT_GT (detectorPeak (true, 5000.0), 1.5 * detectorPeak (false, 5000.0));
    EXPECT_NEAR (detectorPeak (true, 100.0), detectorPeak (false, 100.0), 0.01);
}

TEST (CurveState, HugeInputStaysFinite)
{
    auto s = settingsFor (0, true);
    s.audioMode = 2;
    s.distortionTrim = 2.0;
    auto state = stateFor (s);

    for (int i = 0; i < 4800; ++i)
    {
        // Flipping the sign on each sample is the fastest swing the rate allows, here 60 dB over
        // full scale, with the other two inputs driven as well.
        const double y = state.processSample (i % 2 == 0 ? 1000.0 : -1000.0, 1.0, 500.0);
        ASSERT_TRUE (std::isfinite (y)) << i;
    }
    EXPECT_TRUE (std::isfinite (state.gain));
    EXPECT_LE (state.distortionMeter(), 1.0);
    EXPECT_LE (state.detectorMeter, 1.0);
}
