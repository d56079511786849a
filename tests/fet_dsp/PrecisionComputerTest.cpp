/*
 * Checks a gain computer's static curve, its settling on a steady level and its seeding to a given
 * reduction. makeComputer prepares at 96 kHz first and then overwrites the public fields, so the
 * values the tests choose are the ones in force.
 */
#include "plugins/fet/dsp/PrecisionComputer.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace jx::fet;

namespace
{
jx::fet::PrecisionComputer makeComputer (double threshold, double ratio, double knee)
{
    jx::fet::PrecisionComputer computer;
    computer.prepare (96000.0);
    computer.thresholdDb = threshold;
    computer.ratio = ratio;
    computer.kneeDb = knee;
    computer.attackCoef = 0.01;
    computer.releaseCoef = 0.001;
    return computer;
}

TEST (PrecisionComputer, CurveWithHardAndSoftKnee)
{
    struct Case { double knee, level, expected; };
    // Threshold -24 dB and ratio 4 give a slope of 1 - 1/4 = 0.75: a level of -12 dB is 12 dB
    // over, so 9 dB come off. The 6 dB knee spans -27 to -21; at its centre the curve gives 0.75 *
    // 3 * 3 / (2 * 6) = 0.5625, and at its top 2.25, where it meets the straight line.
    const Case cases[] = {
        { 0.0, -30.0, 0.0 }, { 0.0, -12.0, -9.0 }, { 0.0, -24.0, 0.0 },
        { 6.0, -27.0, 0.0 }, { 6.0, -24.0, -0.5625 }, { 6.0, -21.0, -2.25 }, { 6.0, -12.0, -9.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (makeComputer (-24.0, 4.0, c.knee).precisionCurveDb (c.level), c.expected, 1.0e-12)
            << c.knee << " " << c.level;
}

TEST (PrecisionComputer, SettlesOnTheCurveForASteadyLevel)
{
    auto computer = makeComputer (-24.0, 4.0, 6.0);
    double y = 0.0;
    for (int i = 0; i < 20000; ++i)
        y = computer.process (2.0);   // full scale at calibration 1: 0 dB
    EXPECT_NEAR (computer.reductionDb, -18.0, 1.0e-6);
    EXPECT_NEAR (y, 2.0 * std::pow (10.0, -18.0 / 20.0), 1.0e-6);
}

TEST (PrecisionComputer, SeedingStartsAtTheRequestedReduction)
{
    for (double knee : { 0.0, 6.0, 15.0 })
    {
        // With knee 15 the knee's top yields 0.75 * 7.5 = 5.625 dB, so depths 0.5 and 3 fall
        // inside the knee, 10 and 30 on the straight part.
        for (double depth : { 0.5, 3.0, 10.0, 30.0 })
        {
            auto computer = makeComputer (-20.0, 4.0, knee);
            computer.seedPrecisionGain (depth);
            EXPECT_NEAR (computer.reductionDb, -depth, 1.0e-9) << knee << " " << depth;
        }
    }
}

TEST (PrecisionComputer, SeedingZeroMovesACompressingComputerToTheKneeBottom)
{
    auto computer = makeComputer (-20.0, 4.0, 6.0);
    computer.seedPrecisionGain (10.0);
    computer.seedPrecisionGain (0.0);
    // Knee bottom: -20 - 6 / 2 = -23 dB, the highest level without reduction.
    EXPECT_EQ (computer.levelDb, -23.0);
    EXPECT_EQ (computer.reductionDb, 0.0);

    auto idle = makeComputer (-20.0, 4.0, 6.0);
    idle.seedPrecisionGain (0.0);
    EXPECT_EQ (idle.levelDb, -120.0) << "a computer at rest keeps its level memory";
}

TEST (PrecisionComputer, RatioOneNeverReducesGain)
{
    auto computer = makeComputer (-40.0, 1.0, 0.0);
    for (int i = 0; i < 5000; ++i)
        EXPECT_EQ (computer.process (2.0), 2.0);
    // The slope is 0 at ratio 1, so no level yields 12 dB and the reduction has to stay at zero.
    computer.seedPrecisionGain (12.0);
    EXPECT_EQ (computer.reductionDb, 0.0);
}
} // namespace
