/*
 * Follows control values on their way into the engines. Parameters set through the harness come
 * back from readSettings() as typed curve settings, while `unit` and `pair` go through
 * tolerancesForUnit(), which gives each channel its own set of tolerances. The last test joins the
 * ends by comparing the engines with that function after a run.
 */
#include "OstrelTestHarness.h"
#include "plugins/ostrel/dsp/UnitToleranceTable.h"

using namespace jx::ostrel;

namespace jx::test
{
struct DetectorCase
{
    float detmode;
    bool highPass, band;
};

class DetectorMode : public ::testing::TestWithParam<DetectorCase> {};

TEST_P (DetectorMode, SplitsIntoHighPassAndBand)
{
    const auto c = GetParam();
    OstrelHarness harness;
    harness.set ("detmode", c.detmode);

    const auto s = harness.processor.readSettings();
    EXPECT_EQ (s.detectorHighPass, c.highPass);
    EXPECT_EQ (s.detectorBand, c.band);
}

// The mode acts as two bits: 1 is the high-pass, 2 is the band, and 3 turns on both.
INSTANTIATE_TEST_SUITE_P (Modes, DetectorMode, ::testing::Values (DetectorCase { 0.0f, false, false },
                                                                 DetectorCase { 1.0f, true, false },
                                                                 DetectorCase { 2.0f, false, true },
                                                                 DetectorCase { 3.0f, true, true }));

TEST (CurveSettings, ReadsEveryCurveControl)
{
    OstrelHarness harness;
    auto s = harness.processor.readSettings();
    EXPECT_EQ (s.ratioIndex, 4);
    EXPECT_FALSE (s.british);
    EXPECT_TRUE (s.colour);
    EXPECT_DOUBLE_EQ (s.attack, 5.0);
    EXPECT_DOUBLE_EQ (s.distortionTrim, 1.0);

    harness.set ("ratio", 7.0f);
    harness.set ("brit", 1.0f);
    harness.set ("audiomode", 2.0f);
    harness.set ("audiohp", 1.0f);
    harness.set ("attack", 2.5f);
    harness.set ("release", 7.5f);
    harness.set ("coloron", 0.0f);
    harness.set ("dist", 2.0f);

    s = harness.processor.readSettings();
    EXPECT_EQ (s.ratioIndex, 7);
    EXPECT_TRUE (s.british);
    EXPECT_EQ (s.audioMode, 2);
    EXPECT_TRUE (s.audioHighPass);
    // 2.5 and 7.5 are exact in float, so the parameter's float value still matches as a double.
    EXPECT_DOUBLE_EQ (s.attack, 2.5);
    EXPECT_DOUBLE_EQ (s.release, 7.5);
    EXPECT_FALSE (s.colour);
    EXPECT_DOUBLE_EQ (s.distortionTrim, 2.0);
}

//==============================================================================
struct PairCase
{
    int unit;
    float pair;
    UnitTolerances left, right;
};

class UnitPairs : public ::testing::TestWithParam<PairCase> {};

TEST_P (UnitPairs, RightChannelDriftsTowardsThePartnerUnit)
{
    const auto c = GetParam();
    // The right side moves from the unit's values towards the partner's by `pair`, then each value
    // is scaled and the first gains 0.05. Unit 3 at pair 1 lands on unit 5, so its first value is
    // 0.85 * -0.55 + 0.05 = -0.4175. Pair is held to 1: unit 7 at pair 2 stops at its partner,
    // unit 1, instead of overshooting. Unit 0 gives what unit 1 gives.
    const auto t = tolerancesForUnit (c.unit, c.pair);

    for (const auto& [got, expected] : { std::pair { t.left, c.left }, { t.right, c.right } })
    {
        EXPECT_NEAR (got.a, expected.a, 1.0e-12);
        EXPECT_NEAR (got.b, expected.b, 1.0e-12);
        EXPECT_NEAR (got.c, expected.c, 1.0e-12);
        EXPECT_NEAR (got.d, expected.d, 1.0e-12);
    }
}

// The partner of unit u is unit ((u + 1) mod 8) + 1; the right side always differs a little.
INSTANTIATE_TEST_SUITE_P (Units, UnitPairs, ::testing::Values (
    PairCase { 1, 0.0f, { 0, 0, 0, 0 }, { 0.05, 0, 0, 0 } },
    PairCase { 3, 1.0f, { -0.35, 0.55, -0.6, 0.45 }, { 0.85 * -0.55 + 0.05, 1.1 * 0.35, -0.9 * 0.5, 1.05 * 0.75 } },
    PairCase { 8, 0.5f, { 0.3, -0.15, -0.25, 0.15 },
               { 0.85 * 0.375 + 0.05, 1.1 * -0.225, -0.9 * 0.05, 1.05 * -0.025 } },
    PairCase { 7, 2.0f, { -0.75, 0.7, 0.65, 0.3 }, { 0.05, 0, 0, 0 } },
    PairCase { 0, 0.0f, { 0, 0, 0, 0 }, { 0.05, 0, 0, 0 } }));

TEST (UnitTolerances, ReachBothChannelsFromTheParameters)
{
    OstrelHarness harness;
    harness.set ("unit", 6.0f);
    harness.prepare (48000.0, 256);
    harness.run (256);

    const auto expected = tolerancesForUnit (6, 0.0f);
    EXPECT_EQ (harness.processor.engine (0).unitTolerances(), expected.left);
    EXPECT_EQ (harness.processor.engine (1).unitTolerances(), expected.right);
    // Reading the active state shows that the tolerances were worked into the curve, not just
    // stored.
    EXPECT_DOUBLE_EQ (harness.processor.engine (0).activeState().driveScale, 1.15);
}
} // namespace jx::test
