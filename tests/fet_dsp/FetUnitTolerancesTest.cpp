/*
 * Pins down how a stereo pair gets its tolerances: the left channel takes the row of the chosen
 * unit, while the right blends from that row towards the partner unit's row by the drift amount
 * and is then scaled and offset. Out-of-range units and drifts are held at the nearest limit.
 */
#include "plugins/fet/dsp/FetUnitTolerances.h"

#include <gtest/gtest.h>

#include <limits>

using namespace jx::fet;

namespace
{
TEST (UnitTolerances, PartnerIsTwoUnitsOnWrappingAtEight)
{
    const int partners[] = { 3, 4, 5, 6, 7, 8, 1, 2 };
    for (int unit = 1; unit <= 8; ++unit)
        EXPECT_EQ (jx::fet::partnerUnit (unit), partners[unit - 1]) << unit;
}

TEST (UnitTolerances, RowsAndClamping)
{
    EXPECT_EQ (jx::fet::unitToleranceRow (1), (jx::fet::FetUnitTolerances { 0.0, 0.0, 0.0 }));
    EXPECT_EQ (jx::fet::unitToleranceRow (6), (jx::fet::FetUnitTolerances { 0.02, -0.16, -0.055 }));
    EXPECT_EQ (jx::fet::unitToleranceRow (0), jx::fet::unitToleranceRow (1));
    EXPECT_EQ (jx::fet::unitToleranceRow (12), jx::fet::unitToleranceRow (8));
}

TEST (UnitTolerances, RightChannelBlendsTowardsPartnerAndIsTransformed)
{
    struct Case { int unit; double pair; jx::fet::FetUnitTolerances rightBeforeTransform; };
    // Halfway from unit 2 to unit 4, asymmetry is midway between 0.008 and 0.014, which is 0.011.
    // A drift of -1 is held at 0, so unit 3 keeps its own row.
    const Case cases[] = {
        { 1, 0.0, { 0.0, 0.0, 0.0 } },
        { 1, 1.0, { -0.006, 0.09, -0.03 } },     // unit 3
        { 7, 1.0, { 0.0, 0.0, 0.0 } },           // unit 1
        { 8, 2.0, { 0.008, -0.06, 0.02 } },      // unit 2, drift held at 1
        { 2, 0.5, { 0.011, -0.09, 0.0325 } },    // halfway to unit 4
        { 3, -1.0, { -0.006, 0.09, -0.03 } },
    };
    for (const auto& c : cases)
    {
        const auto pair = jx::fet::stereoUnitTolerances (c.unit, c.pair);
        EXPECT_EQ (pair.left, jx::fet::unitToleranceRow (c.unit));
        // For unit 1 at full drift this expects -0.006 * 0.7 - 0.003 = -0.0072.
        EXPECT_NEAR (pair.right.asymmetry, c.rightBeforeTransform.asymmetry * 0.7 - 0.003, 1.0e-12) << c.unit;
        EXPECT_NEAR (pair.right.pinchOff, c.rightBeforeTransform.pinchOff * 1.1, 1.0e-12) << c.unit;
        EXPECT_NEAR (pair.right.threshold, -c.rightBeforeTransform.threshold * 0.8, 1.0e-12) << c.unit;
    }
}

TEST (UnitTolerances, ChannelsDifferEvenWithoutDrift)
{
    // The row of unit 1 is all zeros, so scaling alone could not separate the channels; the -0.003
    // asymmetry offset does.
    const auto pair = jx::fet::stereoUnitTolerances (1, 0.0);
    EXPECT_NE (pair.left, pair.right);
    // A NaN drift must act as no drift instead of spreading into the tolerances.
    const auto nanDrift = jx::fet::stereoUnitTolerances (4, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (nanDrift.right, jx::fet::stereoUnitTolerances (4, 0.0).right);
}
} // namespace
