/*
 * Checks the tube stage function and the ladder tables built from it against fixed numbers. The
 * tests go from the single stage, through open-loop gain and feedback fraction, to the finished
 * tables and their lookup. tubeLadders() hands out one shared set of tables, so the last test also
 * covers concurrent first use and compares that set with a separately built one.
 */
#include "plugins/pre/dsp/PreampLadders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

using namespace jx::pre;

TEST (TriodeStage, RestsAtZeroCutsOffAndLimits)
{
    EXPECT_NEAR (triodeStage (0.0), 0.0, 1e-9);

    // Cut off: no plate current, the swing sits at its (limited) top.
    const double cutOff = 255.0 * std::tanh (0.0020046477246638624 * 68000.0 / 255.0);

    for (double grid : { -4.5, -10.0, -1000.0 })
        EXPECT_NEAR (triodeStage (grid), cutOff, 1e-9) << grid;

    // Driven hard positive, grid conduction and the swing limit hold it inside +-255 V.
    for (double grid : { 5.0, 50.0, 1.0e6 })
    {
        EXPECT_LT (triodeStage (grid), 0.0) << grid;
        // Equality is allowed here because a tanh limit can round onto its ceiling for a huge
        // drive.
        EXPECT_GE (triodeStage (grid), -255.0) << grid;
    }

    EXPECT_GT (triodeStage (50.0), -255.0);
}

TEST (TubeLadders, OpenLoopAndFeedbackAnchors)
{
    const double a = openLoopGain();
    EXPECT_NEAR (a, 1032.0, 2.0);

    // The fraction is 1/closed-loop gain minus 1/a: 14 dB is a gain of 5.01, so 1/5.01 - 1/1032 =
    // 0.199.
    EXPECT_NEAR (feedbackFraction (a, 14.0), 0.199, 0.001);
    EXPECT_NEAR (feedbackFraction (a, 58.0), 0.00029, 0.00002);

    // Table i aims at 14 + 4i dB, so table 11 needs 58 dB. The open loop gives about 60.3 dB,
    // which leaves no room for another 4 dB step.
    for (int i = 0; i < ladderCount; ++i)
        EXPECT_GT (feedbackFraction (a, 14.0 + 4.0 * i), 0.0) << "table " << i << " has no feedback left";
}

TEST (TubeLadders, TableEndsAndTheUnitSlopeAtRest)
{
    const auto& tables = tubeLadders();

    EXPECT_NEAR (tables[0][0], -29.99, 0.01);
    EXPECT_NEAR (tables[0][1024], 24.87, 0.01);
    EXPECT_NEAR (tables[11][0], -0.225, 0.001);
    EXPECT_NEAR (tables[11][1024], 0.159, 0.001);

    for (int i = 0; i < ladderCount; ++i)
    {
        const auto& table = tables[(size_t) i];
        EXPECT_NEAR (lookupLadder (table, 0.0), 0.0, 1e-9) << i;
        // Both probes lie in the cells next to point 512, since points are 60/1024 = 0.059 apart.
        EXPECT_NEAR ((lookupLadder (table, 0.001) - lookupLadder (table, -0.001)) / 0.002, 1.0, 1e-9) << i;

        // The amplifier never folds back: more drive, more output.
        for (int j = 1; j < ladderPoints; ++j)
            ASSERT_GE (table[(size_t) j], table[(size_t) j - 1]) << "table " << i << " point " << j;
    }
}

TEST (TubeLadders, LookupClampsToTheTableEnds)
{
    const auto& table = tubeLadders()[5];

    const std::vector<std::pair<double, double>> cases {
        { 30.0, table[1024] }, { 31.0, table[1024] }, { 1.0e9, table[1024] },
        { -30.0, table[0] }, { -45.0, table[0] }, { -1.0e9, table[0] },
        { 0.0, table[512] },
    };

    for (const auto& [x, expected] : cases)
        EXPECT_DOUBLE_EQ (lookupLadder (table, x), expected) << x;
}

TEST (TubeLadders, SolvedOncePerProcessWhicheverThreadAsksFirst)
{
    // Sized before the threads start, so each thread writes its own element and the vector never
    // reallocates.
    std::vector<const LadderTables*> seen (8, nullptr);
    std::vector<std::thread> threads;

    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&seen, i] { seen[i] = &tubeLadders(); });

    for (auto& t : threads)
        t.join();

    for (const auto* tables : seen)
        EXPECT_EQ (tables, &tubeLadders());

    // The shared tables are exactly what a fresh solve gives.
    auto fresh = std::make_unique<LadderTables>();
    buildTubeLadders (*fresh);
    EXPECT_EQ (*fresh, tubeLadders());
}
