/*
 * Checks the fast decibel conversions against the standard library's pow, then the curve table:
 * which row a ratio and the British flag select, how the dials turn into times within a row's
 * range, and how a slope reads as a ratio. Expected table values are written out, so a change to a
 * listed row shows up here.
 */
#include "plugins/ostrel/dsp/CurveMath.h"
#include "plugins/ostrel/dsp/CurveTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace jx::ostrel;

TEST (CurveMath, DbToGainFollowsThePowerLawAcrossTheRange)
{
    for (double dB = -200.0; dB <= 60.0; dB += 0.37)
    {
        const double exact = std::pow (10.0, dB / 20.0);
        // The error is relative, since gains run from 1e-10 at -200 dB to 1000 at 60 dB and one
        // absolute limit could not suit both ends.
        EXPECT_NEAR (fastDbToGain (dB) / exact, 1.0, 2.0e-8) << dB;   // a ten-millionth of a dB
    }
}

TEST (CurveMath, GainToDbFollowsTheLogarithmAcrossTheRange)
{
    // Starts just above -240 dB, where the conversion has its floor.
    for (double dB = -239.0; dB <= 60.0; dB += 0.41)
    {
        const double gain = std::pow (10.0, dB / 20.0);
        EXPECT_NEAR (fastGainToDb (gain), dB, 1.0e-5) << dB;
    }
}

TEST (CurveMath, ExtremesStayFinite)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    EXPECT_NEAR (fastGainToDb (0.0), -240.0, 1.0e-6);
    EXPECT_NEAR (fastGainToDb (-1.0), -240.0, 1.0e-6);
    EXPECT_NEAR (fastGainToDb (nan), -240.0, 1.0e-6);
    EXPECT_TRUE (std::isfinite (fastGainToDb (inf)));

    // The exact power law would underflow to zero here and overflow to infinity at the opposite
    // extreme, so the result has to be limited both ways.
    EXPECT_GT (fastDbToGain (-1.0e6), 0.0);
    EXPECT_TRUE (std::isfinite (fastDbToGain (1.0e6)));
    EXPECT_TRUE (std::isfinite (fastDbToGain (nan)));
    EXPECT_DOUBLE_EQ (fastDbToGain (0.0), 1.0);
}

//==============================================================================
struct CurveCase
{
    int ratioIndex;
    bool british;
    int expectedCurve;
    double threshold, slope, knee, cap;
};

class CurveSelection : public ::testing::TestWithParam<CurveCase> {};

TEST_P (CurveSelection, PicksTheRowOfTheRatioOrTheBritishCurve)
{
    const auto c = GetParam();
    const int curve = curveIndexFor (c.ratioIndex, c.british);
    ASSERT_EQ (curve, c.expectedCurve);

    const auto& row = curveTable[(std::size_t) curve];
    EXPECT_DOUBLE_EQ (row.thresholdDb, c.threshold);
    EXPECT_DOUBLE_EQ (row.slope, c.slope);
    EXPECT_DOUBLE_EQ (row.kneeDb, c.knee);
    EXPECT_DOUBLE_EQ (row.capDb, c.cap);
}

// The British flag selects row 8 at index 0 and changes nothing at 1 and 7. The index is held to
// the valid range before that choice, so 99 gives row 7 and -3 with the flag set gives row 8.
INSTANTIATE_TEST_SUITE_P (Rows, CurveSelection, ::testing::Values (
    CurveCase { 0, false, 0, 0.0, 0.0, 0.0, 0.0 },
    CurveCase { 0, true, 8, -26.0, 0.935, 3.0, 11.0 },
    CurveCase { 1, false, 1, -30.0, 0.5, 15.0, 0.0 },
    CurveCase { 1, true, 1, -30.0, 0.5, 15.0, 0.0 },
    CurveCase { 4, false, 4, -24.0, 5.0 / 6.0, 6.0, 0.0 },
    CurveCase { 7, false, 7, -20.0, 1.0, 1.0, 0.0 },
    CurveCase { 7, true, 7, -20.0, 1.0, 1.0, 0.0 },
    CurveCase { 99, false, 7, -20.0, 1.0, 1.0, 0.0 },
    CurveCase { -3, true, 8, -26.0, 0.935, 3.0, 11.0 }));

TEST (CurveTimes, DialsMapGeometricallyOntoEachRowsRange)
{
    const auto& sixToOne = curveTable[4];
    EXPECT_DOUBLE_EQ (effectiveAttackMs (sixToOne, 0.0), 0.05);
    EXPECT_NEAR (effectiveAttackMs (sixToOne, 10.0), 30.0, 1.0e-12);
    // The time is low * (high / low)^(dial / 10). From 0.05 to 30 ms is a factor of 600, so dial 5
    // gives about 1.22 ms and dial 2.5 about 0.25 ms.
    EXPECT_NEAR (effectiveAttackMs (sixToOne, 5.0), std::sqrt (0.05 * 30.0), 1.0e-12);
    EXPECT_NEAR (effectiveAttackMs (sixToOne, 2.5), 0.05 * std::pow (600.0, 0.25), 1.0e-12);

    const auto& opto = curveTable[5];
    EXPECT_DOUBLE_EQ (effectiveAttackMs (opto, 0.0), 2.0);
    EXPECT_NEAR (effectiveReleaseSeconds (opto, 10.0, false, 5), 20.0, 1.0e-12);

    // Out-of-range dials are held at the ends.
    EXPECT_NEAR (effectiveAttackMs (sixToOne, 14.0), 30.0, 1.0e-12);
    EXPECT_DOUBLE_EQ (effectiveAttackMs (sixToOne, -2.0), 0.05);
}

TEST (CurveTimes, BritishModeShortensReleasesAtEveryRatioButOneToOne)
{
    for (int ratio = 1; ratio < numRatios; ++ratio)
    {
        const auto& row = curveTable[(std::size_t) ratio];
        EXPECT_NEAR (effectiveReleaseSeconds (row, 5.0, true, ratio),
                     0.28 * effectiveReleaseSeconds (row, 5.0, false, ratio), 1.0e-12) << ratio;
    }

    // At 1:1 British mode is its own curve with its own (already fast) release range.
    const auto& british = curveTable[britishCurve];
    // The 0.28 factor is not applied to this row: dial 0 gives its own 0.02 s, not 0.0056 s.
    EXPECT_DOUBLE_EQ (effectiveReleaseSeconds (british, 0.0, true, 0), 0.02);
    EXPECT_NEAR (effectiveReleaseSeconds (british, 10.0, true, 0), 0.35, 1.0e-12);
}

TEST (CurveTimes, RatioOfASlope)
{
    // The ratio is 1 / (1 - slope), so 0.75 gives 4. A slope of 1 would divide by zero and is
    // reported as 1e9 instead.
    EXPECT_DOUBLE_EQ (ratioForSlope (curveTable[7].slope), 1.0e9);
    EXPECT_NEAR (ratioForSlope (0.935), 1.0 / 0.065, 1.0e-9);
    EXPECT_NEAR (ratioForSlope (0.75), 4.0, 1.0e-12);
    EXPECT_DOUBLE_EQ (ratioForSlope (0.0), 1.0);
}
