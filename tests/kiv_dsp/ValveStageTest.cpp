/*
 * Exercises a valve stage that scales its input, looks it up in a transfer table chosen by
 * feedback setting and passes the result through a transformer that removes DC. The parameterised
 * tests run on a push-pull and a single-ended stage, both set up by makeStage, while the table
 * tests look at what stages with equal settings share. shape() carries state from sample to
 * sample, so tests that compare outputs use fresh stages.
 */
#include "plugins/kiv/dsp/ValveStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

using namespace jx::kiv;

namespace
{
constexpr double oversampledRate = 96000.0;

struct StageCase
{
    const char* name;
    ValveOutput output;
    // range limits the scaled input, so the raw limit is range / inputScale: 4.0 / 0.06457 is
    // about 61.95 for the program stage. gain applies after scaling, which makes the overall
    // small-signal gain there 15.4882 * 0.06457, about 1.
    double inputScale, range, gain, fieldFactor;
};

const StageCase programStage { "program", ValveOutput::pushPull, 0.0645652819565863, 4.0, 15.4882, 7.0 };
const StageCase midStage { "mid", ValveOutput::singleEnded, 1.0, 2.0, 35.05, 9.0 };

ValveStage makeStage (const StageCase& c)
{
    ValveStage s;
    s.outputType = c.output;
    s.inputScale = c.inputScale;
    s.range = c.range;
    s.prepare (c.gain);
    s.setTransformer (oversampledRate, c.fieldFactor);
    return s;
}

class ValveStages : public ::testing::TestWithParam<StageCase>
{
};

TEST_P (ValveStages, SmallSignalGainIsExactAtEveryFeedbackAndDrive)
{
    const auto c = GetParam();
    for (int feedback = 0; feedback < 5; ++feedback)
    {
        for (double drive : { 0.5, 1.0, 1.12, 2.0 })
        {
            auto stage = makeStage (c);
            stage.setFeedback (feedback);
            stage.drive = drive;
            // A 1 kHz tone far above the transformer's 10-Hz corners.
            double peakIn = 0.0, peakOut = 0.0;
            // At 96 samples per cycle the sine's crest falls on a sample. Peaks are taken only
            // from the second half of the 100 ms run, to leave the transformer's start-up
            // transient out.
            for (int i = 0; i < 9600; ++i)
            {
                const double x = 1.0e-4 * std::sin (2.0 * std::numbers::pi * 1000.0 * i / oversampledRate);
                const double y = stage.shape (x);
                if (i > 4800)
                {
                    peakIn = std::max (peakIn, std::abs (x));
                    peakOut = std::max (peakOut, std::abs (y));
                }
            }
            EXPECT_NEAR (peakOut / peakIn, c.gain * c.inputScale, c.gain * c.inputScale * 2.0e-3)
                << "feedback " << feedback << " drive " << drive;
        }
    }
}

TEST_P (ValveStages, FeedbackStraightensTheCurve)
{
    const auto c = GetParam();
    // The reference is used after the temporary stage is gone, so the tables must be owned outside
    // the stage.
    const auto& tables = makeStage (c).sharedTables();
    // Deviation from the straight small-signal line near the top of the table.
    const auto bend = [&] (int feedback) {
        const auto& t = tables.transfer[(size_t) feedback];
        const double slope = c.gain;
        // Entry 1900 of a table that spans -range to +range in 2048 steps: for a range of 4.0, z =
        // 8 * 1900 / 2048 - 4 = 3.421875.
        const double z = c.range * 2.0 * 1900 / 2048.0 - c.range;
        return std::abs (t[1900] - slope * z);
    };
    EXPECT_GT (bend (0), bend (2));
    EXPECT_GT (bend (2), bend (4));
}

TEST_P (ValveStages, InputsBeyondTheRangeHoldTheTableEnds)
{
    const auto c = GetParam();
    auto a = makeStage (c);
    auto b = makeStage (c);
    const double edge = c.range / c.inputScale;
    // Both stages are new, so their transformer state is the same and the two held table values
    // can be compared exactly.
    EXPECT_EQ (a.shape (edge * 3.0), b.shape (edge * 1000.0));
}

TEST_P (ValveStages, DcDecaysAtTheOutput)
{
    auto stage = makeStage (GetParam());
    double y = 0.0;
    for (int i = 0; i < (int) oversampledRate; ++i)
        y = stage.shape (0.01);
    EXPECT_LT (std::abs (y), 1.0e-6);
}

TEST_P (ValveStages, NonFiniteInputCountsAsTheLowestValue)
{
    auto stage = makeStage (GetParam());
    auto reference = makeStage (GetParam());
    const double y = stage.shape (std::numeric_limits<double>::quiet_NaN());
    // -1.0e9 lies far below the range of both stages, so the reference reads the lowest table
    // entry.
    EXPECT_EQ (y, reference.shape (-1.0e9));
    EXPECT_TRUE (std::isfinite (y));
}

INSTANTIATE_TEST_SUITE_P (Stages, ValveStages, ::testing::Values (programStage, midStage),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (ValveTables, BuiltOncePerCombinationAndShared)
{
    auto a = makeStage (programStage);
    auto b = makeStage (programStage);
    auto m = makeStage (midStage);
    EXPECT_EQ (&a.sharedTables(), &b.sharedTables());
    EXPECT_NE (&a.sharedTables(), &m.sharedTables());
}

TEST (ValveTables, OperatingPointIsPlausible)
{
    const auto& t = makeStage (programStage).sharedTables();
    EXPECT_GT (t.cathodeBias, 0.5);
    EXPECT_LT (t.cathodeBias, 3.0);
    EXPECT_GT (t.plateIdle, 100.0);
    EXPECT_LT (t.plateIdle, 325.0);
    EXPECT_DOUBLE_EQ (t.plateIdle, t.plateVoltage (0.0));
    // A rising grid draws more current and lowers the plate.
    EXPECT_LT (t.plateVoltage (1.0), t.plateVoltage (-1.0));
}

TEST (ValveStage, UnpreparedStageIsSilent)
{
    ValveStage s;
    for (double x : { 0.0, 0.5, -3.0 })
        EXPECT_EQ (s.shape (x), 0.0);
}
} // namespace
