/*
 * Checks the line stage both directly and through the whole equaliser engine. The tests cover the
 * fixed scatter of each unit, exact pass-through when the stage is inactive, the absence of a
 * lasting offset under drive, and stronger saturation at low supply.
 */
#include "plugins/vz/dsp/LineStage.h"
#include "plugins/vz/dsp/VersatileEqEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace jx::vz
{
namespace
{
TEST (LineStage, UnitScatterIsTheUnitsOwn)
{
    const double expected[] = { 0.0, 0.404013, 0.786374, -0.856992, -0.766018, -0.630976, 0.702449, -0.568139 };
    // Units count from 1, the table from 0.
    for (int unit = 1; unit <= 8; ++unit)
        EXPECT_NEAR (lineUnitScatter (unit), expected[unit - 1], 1e-6) << unit;

    EXPECT_EQ (lineScatterFor (3, 0.0f, true), lineUnitScatter (3)) << "no drift";
    // The partner lies two units on and wraps after 8, so 7 leads to 1 and 8 to 2.
    EXPECT_EQ (lineScatterFor (7, 1.0f, true), lineUnitScatter (1)) << "unit 7's partner is unit 1";
    EXPECT_EQ (lineScatterFor (8, 1.0f, true), lineUnitScatter (2));
    EXPECT_EQ (lineScatterFor (8, 1.0f, false), lineUnitScatter (8)) << "the first unit keeps its own";
}

struct IdentityCase
{
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* label;
    std::function<void (VersatileEqSettings&)> set;
};

class LineStageOut : public ::testing::TestWithParam<IdentityCase> {};

TEST_P (LineStageOut, LeavesTheSignalExactlyAsItIs)
{
    VersatileEqSettings s;
    s.model = 4;
    s.drive = 1.0f;
    // Applied after model 4 and full drive, so the case's one change is all that keeps the stage
    // from colouring the signal.
    GetParam().set (s);
    VersatileEqEngine e;
    e.configure (s);
    e.prepare (48000.0);
    for (int i = 0; i < 2000; ++i)
    {
        const double x = 0.9 * std::sin (2.0 * std::numbers::pi * 220.0 * i / 48000.0);
        // Compares exactly, without a tolerance: even a rounding difference in the last bit fails.
        ASSERT_EQ (e.process (x), x) << i;
    }
    EXPECT_EQ (e.meters().colour, 0.0f);
}

INSTANTIATE_TEST_SUITE_P (Inactive, LineStageOut,
                          ::testing::Values (IdentityCase { "precision", [] (auto& s) { s.model = 0; } },
                                             IdentityCase { "colourOff", [] (auto& s) { s.colorOn = false; } },
                                             IdentityCase { "eqOut", [] (auto& s) { s.eqIn = false; } }),
                          [] (const auto& info) { return std::string (info.param.label); });

TEST (LineStage, DrivenToneLeavesNoLastingOffset)
{
    for (int model = 1; model <= 4; ++model)
    {
        VersatileEqSettings s;
        s.model = model;
        s.drive = 1.0f;
        VersatileEqEngine e;
        e.configure (s);
        e.prepare (48000.0);
        double sum = 0.0;
        const int n = 96000;
        for (int i = 0; i < n; ++i)
        {
            const double y = e.process (0.8 * std::sin (2.0 * std::numbers::pi * 200.0 * i / 48000.0));
            // Skips the first second so the start-up transient is left out. The second that
            // remains holds exactly 200 cycles of the 200 Hz tone, whose own sum cancels, leaving
            // the offset.
            if (i >= n / 2)
                sum += y;
        }
        EXPECT_LT (std::abs (sum / (n / 2)), 2e-4) << model;
        // Shows that the stage was really colouring, as an idle one would pass the offset check
        // too.
        EXPECT_GT (e.meters().colour, 0.05f) << model;
    }
}

TEST (LineStage, SupplyAtItsFloorLowersTheHeadroom)
{
    LineStage stage;
    stage.prepare (48000.0);
    // Supply 0.25 -> headroom 0.6625: the same drive saturates harder.
    double soft = 0.0, hard = 0.0;
    // Copied after prepare, so both stages start from the same state and differ only in the supply
    // they are given.
    LineStage other = stage;
    for (int i = 0; i < 4800; ++i)
    {
        const double x = 0.9 * std::sin (2.0 * std::numbers::pi * 100.0 * i / 48000.0);
        // Tracks the largest departure from the input, which serves as the measure of saturation.
        soft = std::max (soft, std::abs (stage.process (x, lineModel (4), 0.25, 1.0, 0.0) - x));
        hard = std::max (hard, std::abs (other.process (x, lineModel (4), 0.25, 0.25, 0.0) - x));
    }
    EXPECT_GT (hard, soft * 1.3);
}
} // namespace
} // namespace jx::vz
