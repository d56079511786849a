// The dB-law detector skips its logarithm and power for samples well under the knee; what it
// returns there must be what the full law returns, bit for bit, right up to the knee's edge.
#include "plugins/fet/dsp/FetDetector.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

using jx::fet::FetDetector;

namespace
{
FetDetector dbDetector (double kneeDb, double thresholdDb, double ratio)
{
    FetDetector detector;
    detector.prepare (96000.0);
    detector.dbMode = true;
    detector.kneeDb = kneeDb;
    detector.thresholdDb = thresholdDb;
    detector.ratio = ratio;
    detector.levelOffsetDb = 20.0 * std::log10 (2.0);
    detector.attackCoef = 0.01;
    detector.releaseCoef = 0.001;
    return detector;
}
} // namespace

TEST (FetDetector, QuietSamplesGiveTheFullLawsControl)
{
    struct Law { double kneeDb, thresholdDb, ratio; };
    for (const auto law : { Law { 3.0, -24.0, 4.0 }, Law { 0.0, -10.0, 20.0 }, Law { 12.0, -40.0, 2.0 }, Law { 1.5, 0.0, 0.5 } })
    {
        SCOPED_TRACE (::testing::Message() << "knee " << law.kneeDb << ", threshold " << law.thresholdDb << ", ratio " << law.ratio);
        auto quick = dbDetector (law.kneeDb, law.thresholdDb, law.ratio);
        quick.updateQuietLevel();
        auto full = dbDetector (law.kneeDb, law.thresholdDb, law.ratio);
        ASSERT_GT (quick.quietLevel, 0.0);
        ASSERT_EQ (full.quietLevel, 0.0);

        // Levels from far below to above the knee, then finely across its lower edge.
        const double edgeDb = (law.kneeDb <= 0.0 ? 0.0 : -law.kneeDb / 2.0) + quick.levelOffsetDb + law.thresholdDb;
        auto expectSame = [&] (double offsetDb, double sign)
        {
            const double y = sign * std::pow (10.0, (edgeDb + offsetDb) / 20.0);
            const double a = quick.process (y), b = full.process (y);
            ASSERT_EQ (std::bit_cast<std::uint64_t> (a), std::bit_cast<std::uint64_t> (b)) << offsetDb << " dB from the edge";
        };
        for (double offsetDb = -200.0; offsetDb < 20.0; offsetDb += 0.37)
            expectSame (offsetDb, offsetDb < -100.0 ? 1.0 : -1.0);
        for (double offsetDb = -1.0e-4; offsetDb < 1.0e-4; offsetDb += 1.0e-8)
            expectSame (offsetDb, 1.0);
    }
}

TEST (FetDetector, NoQuietLevelWithoutALawToTrust)
{
    auto detector = dbDetector (std::nan (""), -24.0, 4.0);
    detector.updateQuietLevel();
    EXPECT_EQ (detector.quietLevel, 0.0);

    detector = dbDetector (3.0, -24.0, INFINITY);
    detector.updateQuietLevel();
    EXPECT_EQ (detector.quietLevel, 0.0);

    detector = dbDetector (3.0, -24.0, 4.0);
    detector.dbMode = false;
    detector.updateQuietLevel();
    EXPECT_EQ (detector.quietLevel, 0.0);
}
