/*
 * Runs a single ExciterChannel sample by sample and checks its output and readings against
 * worked-out values. The helpers return a channel already prepared at one fixed rate and compute
 * tones from the sample index, so a tone keeps no state between loops. Tests that judge steady
 * levels ignore the first part of a run. Later settings go in through configure, whose last
 * argument decides whether they glide (false) or act at once (true), and the glide and decay tests
 * depend on that choice.
 */
#include "plugins/qf/dsp/ExciterChannel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

using namespace jx::qf;

namespace
{
constexpr double rate = 96000.0;

// The index picks the side of a stereo pair, 0 for left and 1 for right. These tests stay on 0,
// where the pair drift has no effect.
ExciterChannel prepared (const ExciterConfig& config, int index = 0)
{
    ExciterChannel channel;
    channel.prepare (rate, config, index);
    return channel;
}

double sine (double hz, int n, double amplitude = 1.0)
{
    return amplitude * std::sin (2.0 * std::numbers::pi * hz * n / rate);
}

// Mix 0 takes the sideband out, so whatever the output holds beyond the input comes from the girth
// path. The unit stays at its default, which has no scatter to shift corners or levels.
ExciterConfig girthOnly (double girth = 1.0)
{
    ExciterConfig config;
    config.mix = 0.0;
    config.girth = girth;
    return config;
}
} // namespace

TEST (ExciterChannel, WithNoSidebandAndNoGirthTheInputPassesUnchanged)
{
    ExciterConfig config;
    config.mix = 0.0;
    config.girth = 0.0;
    config.cal = 2.3;
    config.unit = 6;     // trims the internal level, which is divided out again
    auto channel = prepared (config);

    for (int n = 0; n < 4000; ++n)
    {
        const double x = sine (1000.0, n, 0.7);
        ASSERT_NEAR (channel.processSample (x), x, 1.0e-12) << n;
    }

    EXPECT_EQ (channel.getGainReduction(), 0.0);
    EXPECT_LT (channel.getSideEnergy(), 1.0e-9) << "decays toward 0 from its prepared value";
}

TEST (ExciterChannel, GirthReductionFollowsTheSoftKnee)
{
    // DC passes the low band at unity, so the envelope is exactly the internal level (2 x input
    // at unit 1, cal 1). The threshold at a rail of 1 is -21 dB.
    struct Case { double overDb; double reductionDb; };
    const Case cases[] = {
        { -6.0, 0.0 },
        { -3.0, 0.0 },
        { 0.0, 0.95 * 0.75 },
        { 3.0, 2.85 },
        { 9.0, 0.95 * 9.0 },
    };

    for (const auto& c : cases)
    {
        auto channel = prepared (girthOnly());
        // The factor 0.5 cancels the internal doubling. At 0 dB over, x is about 0.0446 and the
        // envelope sees 0.0891, which is -21 dB.
        const double x = 0.5 * std::pow (10.0, (c.overDb - 21.0) / 20.0);

        // A full second lets the envelope and the low band settle, since the check allows only
        // 0.01 dB of error.
        for (int n = 0; n < (int) rate; ++n)
            channel.processSample (x);

        EXPECT_NEAR (channel.getGainReduction(), c.reductionDb, 0.01) << c.overDb << " dB over";
    }
}

TEST (ExciterChannel, GirthAddsALimitedLowBand)
{
    auto channel = prepared (girthOnly (1.0));
    double peakIn = 0.0, peakOut = 0.0;

    for (int n = 0; n < (int) rate; ++n)
    {
        const double x = sine (50.0, n, 0.5);
        const double y = channel.processSample (x);
        // Peaks count from the second half on, so the attack, when the reduction has not yet built
        // up, cannot raise peakOut.
        if (n > rate / 2)
        {
            peakIn = std::max (peakIn, std::abs (x));
            peakOut = std::max (peakOut, std::abs (y));
        }
    }

    EXPECT_GT (peakOut, peakIn * 1.05) << "the band is added";
    // With an input peak of 0.5 the ceiling is 0.5 + 4.5 * 0.0891, about 0.90, while the check
    // above asks for more than 0.525.
    EXPECT_LT (peakOut, peakIn + 4.5 * std::pow (10.0, -21.0 / 20.0)) << "capped at 4.5 times the threshold";
    EXPECT_GT (channel.getGainReduction(), 3.0);
}

// The corner glides towards its target, but the filter is designed again only once the glide has
// moved more than 0.25 Hz from the last design. After the third design less than that remains, so
// the designed corner rests a little below 3001 Hz and no fourth design follows.
TEST (ExciterChannel, ACornerStepOfOneHertzRedesignsThreeTimesAndStopsShort)
{
    auto channel = prepared ({});
    ASSERT_DOUBLE_EQ (channel.getDesignedHighCorner(), 3000.0);

    ExciterConfig moved;
    moved.hftune = 3001.0;
    channel.configure (moved, 0, false);

    std::vector<double> designs;
    for (int n = 0; n < (int) rate; ++n)
    {
        channel.processSample (0.0);
        // Only changes are recorded. An empty list compares with the prepared 3000 Hz, so the
        // starting design is not counted as one of the three.
        if (channel.getDesignedHighCorner() != (designs.empty() ? 3000.0 : designs.back()))
            designs.push_back (channel.getDesignedHighCorner());
    }

    ASSERT_EQ (designs.size(), 3u);
    EXPECT_GT (designs[0], 3000.25);
    EXPECT_GT (designs[1] - designs[0], 0.25);
    EXPECT_GT (designs[2] - designs[1], 0.25);
    EXPECT_LT (designs[2], 3001.0);
    EXPECT_GE (designs[2], 3000.75);
    EXPECT_DOUBLE_EQ (channel.getDesignedLowCorner(), 80.0) << "the low corner never moved";
}

TEST (ExciterChannel, CornerGlideTakesItsThirtyMillisecondTimeConstant)
{
    auto channel = prepared ({});
    ExciterConfig moved;
    moved.hftune = 6000.0;
    channel.configure (moved, 0, false);

    // 0.03 s at 96 kHz is 2880 samples. By then the corner should stand near 3000 + 0.632 * 3000,
    // about 4896 Hz, and the tolerance of 0.01 allows 30 Hz either way.
    for (int n = 0; n < (int) (0.03 * rate); ++n)
        channel.processSample (0.0);

    // One time constant covers 63 % of the way (give or take the 16-sample design grid).
    const double covered = (channel.getDesignedHighCorner() - 3000.0) / 3000.0;
    EXPECT_NEAR (covered, 1.0 - std::exp (-1.0), 0.01);
}

TEST (ExciterChannel, SmallSignalsPassTheGeneratorNearlyClean)
{
    // At harmonics 0 the generator runs almost linear on a quiet sideband; its bias offset is
    // removed by the tracker. So the sideband it adds matches the clean one.
    ExciterConfig on;
    on.harm = 0.0;
    on.mix = 1.0;
    auto off = on;
    off.coloron = false;

    auto coloured = prepared (on);
    auto clean = prepared (off);
    double difference = 0.0, added = 0.0;

    for (int n = 0; n < (int) rate / 2; ++n)
    {
        const double x = sine (5000.0, n, 0.001);
        const double a = coloured.processSample (x);
        const double b = clean.processSample (x);
        // The first quarter second is left out because the tracker needs time to remove the bias,
        // and that transient would count as a difference.
        if (n > rate / 4)
        {
            difference = std::max (difference, std::abs (a - b));
            added = std::max (added, std::abs (b - x));
        }
    }

    // This proves there is a sideband to compare; the 5 % limit below is measured against it.
    ASSERT_GT (added, 1.0e-4);
    EXPECT_LT (difference, 0.05 * added);
}

TEST (ExciterChannel, LoudSidebandsAddHarmonicsAndStress)
{
    ExciterConfig config;
    config.harm = 1.0;
    config.mix = 1.0;
    auto channel = prepared (config);

    for (int n = 0; n < (int) rate / 4; ++n)
        channel.processSample (sine (4000.0, n, 0.5));

    EXPECT_GT (channel.getStress(), 0.5);
    EXPECT_LE (channel.getStress(), 3.0);
    EXPECT_GT (channel.getSideEnergy(), 1.0e-4);
}

TEST (ExciterChannel, StressFadesWhenTheGeneratorOrTheSidebandIsOut)
{
    // Both ways the Bloom lamp goes dark: 0.9995 per sample, so about 1e-3 after 14 000 samples.
    for (const bool generatorOff : { true, false })
    {
        SCOPED_TRACE (generatorOff ? "generator off" : "mix 0");
        ExciterConfig config;
        config.harm = 1.0;
        config.mix = 1.0;
        auto channel = prepared (config);

        for (int n = 0; n < 4000; ++n)
            channel.processSample (sine (4000.0, n, 0.5));

        const double before = channel.getStress();
        ASSERT_GT (before, 0.5);

        if (generatorOff)
            config.coloron = false;
        else
            config.mix = 0.0;
        // The change has to act from the first sample, because the expected value counts all 14000
        // decay steps. A glide would delay the decay and miss the tolerance of 1e-9.
        channel.configure (config, 0, true);

        for (int n = 0; n < 14000; ++n)
            channel.processSample (sine (4000.0, n, 0.5));

        EXPECT_NEAR (channel.getStress(), before * std::pow (0.9995, 14000), 1.0e-9);
    }
}

// Zero, negative, tiny, NaN, infinite and oversized rails must all give finite output. The same
// channel then continues with a rail of 1 and without a new prepare, so a NaN caught in a filter
// or envelope would still show up.
TEST (ExciterChannel, ABrokenRailNeverPoisonsTheState)
{
    for (const double rail : { 0.0, -1.0, 1.0e-300, std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity(), 50.0 })
    {
        SCOPED_TRACE (rail);
        ExciterConfig config;
        config.harm = 1.0;
        config.mix = 1.0;
        config.girth = 1.0;
        config.rail = rail;
        auto channel = prepared (config);

        for (int n = 0; n < 20000; ++n)
            ASSERT_TRUE (std::isfinite (channel.processSample (sine (3000.0, n, 0.8) + sine (60.0, n, 0.8))));

        // And it plays normally again once the rail is sound.
        config.rail = 1.0;
        channel.configure (config, 0, false);
        for (int n = 0; n < 1000; ++n)
            ASSERT_TRUE (std::isfinite (channel.processSample (sine (3000.0, n, 0.3))));
        EXPECT_TRUE (std::isfinite (channel.getStress()));
        EXPECT_TRUE (std::isfinite (channel.getGainReduction()));
    }
}

TEST (ExciterChannel, ControlsOutsideTheirRangesAreHeldAtTheEnds)
{
    ExciterConfig wild;
    wild.hftune = 1.0e6;
    wild.lftune = -5.0;
    wild.mix = 1.5;
    wild.cal = std::numeric_limits<double>::quiet_NaN();
    wild.overhang = 1.0e9;
    auto channel = prepared (wild);

    // The corner targets stop at 7000 Hz and 50 Hz, and the huge overhang is held at 400 ms, the
    // 0.4 in the release formula. The mix above 1 and the NaN cal have no reading here, so they
    // are covered only by the finite output below.
    EXPECT_DOUBLE_EQ (channel.getHighCornerTarget(), 7000.0);
    EXPECT_DOUBLE_EQ (channel.getLowCornerTarget(), 50.0);
    EXPECT_DOUBLE_EQ (channel.getGirthReleaseCoeff(), 1.0 - std::exp (-1.0 / (0.4 * rate)));

    for (int n = 0; n < 2000; ++n)
        ASSERT_TRUE (std::isfinite (channel.processSample (sine (1000.0, n))));
}

TEST (ExciterChannel, AFreshChannelStaysSilentInSilence)
{
    // The generator's bias is an offset the tracker removes; it must not click at the start.
    for (const int unit : { 1, 4, 8 })
    {
        ExciterConfig config;
        config.unit = unit;
        config.harm = 0.6;
        config.mix = 1.0;
        auto channel = prepared (config);
        double peak = 0.0;

        for (int n = 0; n < 2000; ++n)
            peak = std::max (peak, std::abs (channel.processSample (0.0)));

        EXPECT_LT (peak, 1.0e-6) << "unit " << unit;
    }
}
