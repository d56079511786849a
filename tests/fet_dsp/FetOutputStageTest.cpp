/*
 * Runs the output stage on its own, without the compressor around it. A helper prepares a stage at
 * 96 kHz and sets its type, drive and supply factor. The tests then push samples through process()
 * or read the triode table and drive meter directly. Comparisons between two configurations use
 * two separate stages fed from the start, so both carry the same history.
 */
#include "plugins/fet/dsp/FetOutputStage.h"
#include "plugins/fet/dsp/FetSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace jx::fet;

namespace
{
jx::fet::FetOutputStage makeStage (int stage, double drive = 1.0, double supplyFactor = 1.0)
{
    jx::fet::FetOutputStage s;
    s.prepare (96000.0);
    s.stage = stage;
    s.drive = drive;
    s.supplyFactor = supplyFactor;
    return s;
}

TEST (FetOutputStage, TriodeTableIsCentredMonotonicAndUnityGain)
{
    const auto stage = makeStage (jx::fet::fetStage::triode);
    const auto& t = stage.triodeTable;
    EXPECT_NEAR (t[512], 0.0, 1.0e-12);
    for (size_t i = 1; i < t.size(); ++i)
        ASSERT_GT (t[i], t[i - 1]) << i;
    // Entries 511 and 513 are two steps apart: 0.0234375 / 2 = 0.01171875 per step, so the 512
    // steps on either side of the centre reach 6. Dividing by that distance gives the slope at
    // zero.
    EXPECT_NEAR ((t[513] - t[511]) / 0.0234375, 1.0, 1.0e-9);
    EXPECT_LT (t[0], 0.0);
    EXPECT_GT (t[1024], 0.0);
}

TEST (FetOutputStage, PlateVoltageFallsAsTheGridRises)
{
    const double low = jx::fet::triodePlateVoltage (-3.0);
    const double high = jx::fet::triodePlateVoltage (-1.0);
    EXPECT_GT (low, high);
    EXPECT_GT (high, 0.0);
    EXPECT_LT (low, 300.0);
}

TEST (FetOutputStage, SmallSignalsPassUnchanged)
{
    for (int type : { jx::fet::fetStage::classA, jx::fet::fetStage::pushPull, jx::fet::fetStage::triode })
    {
        auto stage = makeStage (type);
        double error = 0.0, energy = 0.0;
        for (int i = 0; i < 96000; ++i)
        {
            const double x = 1.0e-3 * std::sin (2.0 * std::numbers::pi * 1000.0 * i / 96000.0);
            const double y = stage.process (x);
            // The first half second is left out so that start-up behaviour does not count. The
            // rest covers 500 whole cycles of the 1 kHz tone.
            if (i >= 48000)
            {
                error += (y - x) * (y - x);
                energy += x * x;
            }
        }
        EXPECT_LT (std::sqrt (error / energy), 0.02) << "stage " << type;
    }
}

TEST (FetOutputStage, TriodeSaturatesBeyondTheGridSwing)
{
    // k' = 6 at drive 1: the grid swing ends at |x| = 1.
    auto a = makeStage (jx::fet::fetStage::triode);
    auto b = makeStage (jx::fet::fetStage::triode);
    // Both inputs lie past the end of the swing, so the results must be identical, not merely
    // close.
    EXPECT_EQ (a.process (2.0), b.process (4.0));
    EXPECT_EQ (a.driveMeter, b.driveMeter);
}

TEST (FetOutputStage, SaggingSupplyDrivesHarderAndScalesTheOutput)
{
    for (int type : { jx::fet::fetStage::classA, jx::fet::fetStage::pushPull, jx::fet::fetStage::triode })
    {
        auto sagging = makeStage (type, 1.5, 0.9);
        // A supply of 0.9 at drive 1.5 must act like drive 1.5 / 0.9 = 1.667 at full supply, with
        // the result multiplied by 0.9.
        auto equivalent = makeStage (type, 1.5 / 0.9, 1.0);
        for (int i = 0; i < 2000; ++i)
        {
            const double x = 0.8 * std::sin (2.0 * std::numbers::pi * 200.0 * i / 96000.0);
            ASSERT_NEAR (sagging.process (x), 0.9 * equivalent.process (x), 1.0e-12) << "stage " << type;
        }
    }
}

TEST (FetOutputStage, DriveMeterStaysWithinOne)
{
    auto stage = makeStage (jx::fet::fetStage::classA, 2.0);
    for (int i = 0; i < 5000; ++i)
        stage.process (i % 2 == 0 ? 50.0 : -50.0);
    EXPECT_GT (stage.driveMeter, 0.9);
    EXPECT_LE (stage.driveMeter, 1.0);
}
} // namespace
