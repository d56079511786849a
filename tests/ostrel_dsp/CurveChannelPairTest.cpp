// The stereo path runs both channels side by side; it must give exactly what two separate
// channels give sample by sample (with the detector exchange and the image link), whatever each
// side's curve, colour, filters and unit, through crossfades and in runs of any length.
// Four-lane vectors are handed to inline functions only: no calling convention is involved.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "plugins/ostrel/dsp/CurveChannel.h"
#include "plugins/ostrel/dsp/CurveMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

using namespace jx::ostrel;

namespace
{
constexpr double engineRate = 96000.0;

bool sameBits (double a, double b)
{
    return std::memcmp (&a, &b, sizeof (double)) == 0;
}

struct PairCase
{
    const char* label;
    CurveSettings left, right;
    UnitTolerances unitLeft, unitRight;
    bool imageLink;
    int changedRatio;   // at the change: both sides move to this ratio (-1: a unit change on the right only)
};

CurveSettings curve (int ratio, bool british = false, int audioMode = 0)
{
    CurveSettings s;
    s.ratioIndex = ratio;
    s.british = british;
    s.audioMode = audioMode;
    return s;
}

CurveSettings withFilters (CurveSettings s, bool highPass, bool band, bool audioHighPass)
{
    s.detectorHighPass = highPass;
    s.detectorBand = band;
    s.audioHighPass = audioHighPass;
    return s;
}

CurveSettings withoutColour (CurveSettings s)
{
    s.colour = false;
    return s;
}

/** A loud tone on the left, a quieter one on the right, with a NaN and a huge sample on the way
    (each channel meets them alone, as a host never sends them past the frame). */
double input (int i, int side)
{
    if (side == 0 && i == 3001)
        return std::numeric_limits<double>::quiet_NaN();
    if (side == 1 && i == 5003)
        return 1.0e30;
    const double level = side == 0 ? (i < 4000 ? 0.4 : 3.0) : 0.9;
    return level * std::sin (0.031 * i + 1.3 * side) + 0.2 * std::sin (0.61 * i);
}

void PrintTo (const PairCase& c, std::ostream* os)
{
    *os << c.label;
}

class CurveChannelPair : public ::testing::TestWithParam<PairCase> {};

void expectSameAsSeparateChannels (const PairCase& c, jx::SimdPath path);

TEST_P (CurveChannelPair, MatchesTwoSeparateChannelsExactly)
{
    const auto& c = GetParam();

    for (const auto path : { jx::SimdPath::baseline, jx::SimdPath::avx2 })
    {
        if (! jx::runsSimdPath (path))
            continue;
        SCOPED_TRACE (path == jx::SimdPath::avx2 ? "wide instruction set" : "baseline instruction set");
        expectSameAsSeparateChannels (c, path);
    }
}

void expectSameAsSeparateChannels (const PairCase& c, jx::SimdPath path)
{
    CurveChannel pairL, pairR, soloL, soloR;

    for (auto* channel : { &pairL, &soloL, &pairR, &soloR })
    {
        const bool left = channel == &pairL || channel == &soloL;
        channel->prepare (engineRate);
        channel->setTolerances (left ? c.unitLeft : c.unitRight);
        channel->setSupplyGain (left ? 0.8 : 1.1);
        channel->update (left ? c.left : c.right);
        channel->setLinkTarget (0.7);
    }

    // Blocks of 512 with an update before each, run in uneven pieces as a host's slices come.
    constexpr int blockSize = 512;
    for (int block = 0; block * blockSize < 14000; ++block)
    {
        const int first = block * blockSize;
        auto settingsL = c.left, settingsR = c.right;
        if (first >= 7168)
        {
            if (c.changedRatio >= 0)
                settingsL.ratioIndex = settingsR.ratioIndex = c.changedRatio;
            else
                for (auto* channel : { &pairR, &soloR })
                    channel->setTolerances ({ 0.4, -0.6, 0.8, -0.3 });
        }
        for (auto* channel : { &pairL, &soloL })
            channel->update (settingsL);
        for (auto* channel : { &pairR, &soloR })
            channel->update (settingsR);

        for (int start = first, piece = 97; start < first + blockSize; start += piece, piece = piece * 3 % 200 + 1)
        {
            const int n = std::min (piece, first + blockSize - start);
            std::vector<double> yL (n), yR (n), listenL (n), listenR (n), gainL (n);
            for (int i = 0; i < n; ++i)
            {
                yL[(size_t) i] = input (start + i, 0);
                yR[(size_t) i] = input (start + i, 1);
            }
            CurveChannel::processStereo (pairL, pairR, { yL.data(), yR.data(), n, c.imageLink,
                                                         listenL.data(), listenR.data(), gainL.data(), path });

            for (int i = 0; i < n; ++i)
            {
                const auto k = (size_t) i;
                const int at = start + i;
                const double expectL = soloL.processSample (input (at, 0));
                const double expectR = soloR.processSample (input (at, 1));
                CurveChannel::exchangeDetectors (soloL, soloR);
                if (c.imageLink)
                    CurveChannel::linkImage (soloL, soloR);

                // Bit for bit: the same operations in the same order, only scheduled side by side.
                ASSERT_TRUE (sameBits (yL[k], expectL)) << "left, sample " << at << ": " << yL[k] << " vs " << expectL;
                ASSERT_TRUE (sameBits (yR[k], expectR)) << "right, sample " << at << ": " << yR[k] << " vs " << expectR;
                ASSERT_TRUE (sameBits (listenL[k], soloL.activeState().listenSignal)) << at;
                ASSERT_TRUE (sameBits (listenR[k], soloR.activeState().listenSignal)) << at;
                ASSERT_TRUE (sameBits (gainL[k], soloL.activeState().gain)) << at;
            }
        }
    }

    // What the meters and the listen path read afterwards matches too.
    for (const auto& [paired, solo] : { std::pair { &pairL, &soloL }, std::pair { &pairR, &soloR } })
    {
        const auto& p = paired->activeState();
        const auto& s = solo->activeState();
        EXPECT_TRUE (sameBits (p.gain, s.gain));
        EXPECT_TRUE (sameBits (p.memory, s.memory));
        EXPECT_TRUE (sameBits (p.listenSignal, s.listenSignal));
        EXPECT_TRUE (sameBits (p.detectorMeter, s.detectorMeter));
        EXPECT_TRUE (sameBits (p.distortionMeter(), s.distortionMeter()));
        EXPECT_TRUE (sameBits (p.reductionDb(), s.reductionDb()));
        EXPECT_TRUE (sameBits (paired->crossDetectorValue(), solo->crossDetectorValue()));
        EXPECT_TRUE (sameBits (paired->linkValue(), solo->linkValue()));
        EXPECT_EQ (paired->crossfadeRemaining(), solo->crossfadeRemaining());
    }
}

const UnitTolerances drifted { -0.5, 0.7, -0.9, 0.2 };

INSTANTIATE_TEST_SUITE_P (
    Sides, CurveChannelPair,
    ::testing::Values (
        PairCase { "SixToOneBothSides", curve (4), curve (4), {}, {}, false, 7 },
        PairCase { "NukeWithImageLink", curve (7, false, 2), curve (7, false, 2), {}, drifted, true, 3 },
        PairCase { "BritishOneToOneCapped", curve (0, true, 1), curve (0, true, 1), drifted, {}, false, 5 },
        PairCase { "OptoTwoStageBesideTwoToOne", curve (5), curve (1, false, 2), {}, {}, true, 0 },
        PairCase { "BritishAtSixBesideOneToOne", curve (4, true), curve (0, false, 1), {}, {}, false, 6 },
        PairCase { "DetectorFiltersOnOneSide", withFilters (curve (4), true, true, true), withFilters (curve (4), false, false, false), {}, {}, false, 2 },
        PairCase { "BandOnlyBesideHighPassOnly", withFilters (curve (6), false, true, false), withFilters (curve (6), true, false, true), {}, {}, true, 4 },
        PairCase { "ColourOnOneSide", withoutColour (curve (4)), curve (4, false, 2), {}, {}, false, 7 },
        PairCase { "UnitChangeFadesTheRightAlone", curve (4), curve (4), {}, {}, true, -1 },
        PairCase { "UnitChangeFadesTheRightAloneUnlinked", curve (4, false, 1), curve (4, false, 1), {}, {}, false, -1 }),
    [] (const auto& info) { return std::string (info.param.label); });

//==============================================================================
TEST (CurveMathPair, EachLaneIsTheScalarResult)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double values[] = { 0.0, -0.0, -1.0, 1.0e-300, 1.0e-12, 3.7e-7, 0.5, 1.0, 1.4142135623730951,
                              1.4142135623730954, 2.0, 17.3, -23.9, 959.5, 1.0e6, -1.0e6, 1.0e301, inf, -inf, nan };

    for (double a : values)
        for (double b : { 0.25, -6.02, nan })
        {
            const auto gains = fastDbToGainPair (jx::pairOf (a, b));
            EXPECT_TRUE (sameBits (gains[0], fastDbToGain (a))) << "dB to gain of " << a;
            EXPECT_TRUE (sameBits (gains[1], fastDbToGain (b))) << "dB to gain of " << b;

            const auto levels = fastGainToDbPair (jx::pairOf (a, b));
            EXPECT_TRUE (sameBits (levels[0], fastGainToDb (a))) << "gain to dB of " << a;
            EXPECT_TRUE (sameBits (levels[1], fastGainToDb (b))) << "gain to dB of " << b;

            // Four at once, as the law runs two stereo samples together.
            const DoubleQuad quad { b, a, a, b };
            const auto quadGains = fastDbToGainLanes (quad);
            const auto quadLevels = fastGainToDbLanes (quad);
            for (int lane = 0; lane < 4; ++lane)
            {
                EXPECT_TRUE (sameBits (quadGains[lane], fastDbToGain (quad[lane]))) << "dB to gain of " << quad[lane];
                EXPECT_TRUE (sameBits (quadLevels[lane], fastGainToDb (quad[lane]))) << "gain to dB of " << quad[lane];
            }
        }

    // A sweep through the gain law's working range, where the rounding of every step counts.
    for (double dB = -250.0; dB < 80.0; dB += 0.0137)
    {
        const auto gains = fastDbToGainPair (jx::pairOf (dB, -dB));
        ASSERT_TRUE (sameBits (gains[0], fastDbToGain (dB)) && sameBits (gains[1], fastDbToGain (-dB))) << dB;
        const auto levels = fastGainToDbPair (gains);
        ASSERT_TRUE (sameBits (levels[0], fastGainToDb (gains[0])) && sameBits (levels[1], fastGainToDb (gains[1]))) << dB;
    }
}
} // namespace
