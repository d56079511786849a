/*
 * Checks a first-order shelf mostly through its coefficients, which are public members of the
 * filter. Two helpers work out the gain at either end of the spectrum, so the shelf can be pinned
 * without running audio. The remaining cases cover when a new tilt is taken and how process()
 * advances the memory of one channel.
 */
#include "plugins/opto/dsp/OptoTiltFilter.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace jx::opto;

namespace
{
// At DC z is 1, so (b0 + b1/z) / (1 + a1/z) becomes these plain sums; a1 carries the sign it has
// in the denominator.
double dcGainDb (const OptoTiltFilter& f)
{
    return 20.0 * std::log10 (std::abs ((f.b0 + f.b1) / (1.0 + f.a1)));
}

// At Nyquist z is -1, which negates both delayed terms.
double nyquistGainDb (const OptoTiltFilter& f)
{
    return 20.0 * std::log10 (std::abs ((f.b0 - f.b1) / (1.0 - f.a1)));
}

TEST (OptoTiltFilter, ShelvesTheLowsOrTheHighs)
{
    struct Case { float tilt; double lowsDb, highsDb; };
    const Case cases[] = {
        { 0.0f, 0.0, 0.0 },
        { 0.005f, 0.0, 0.0 },     // below 0.01 dB counts as flat
        { 12.0f, -12.0, 0.0 },
        { 3.0f, -3.0, 0.0 },
        { -6.0f, 0.0, -6.0 },
    };

    for (const double rate : { 48000.0, 96000.0 })
        for (const auto& c : cases)
        {
            OptoTiltFilter filter;
            filter.setTilt (c.tilt, rate);
            EXPECT_NEAR (dcGainDb (filter), c.lowsDb, 1.0e-9) << c.tilt;
            EXPECT_NEAR (nyquistGainDb (filter), c.highsDb, 1.0e-9) << c.tilt;
        }
}

TEST (OptoTiltFilter, FlatTiltIsTheIdentity)
{
    OptoTiltFilter filter;
    filter.setTilt (0.0f, 48000.0);
    EXPECT_EQ (filter.b0, 1.0);
    EXPECT_EQ (filter.b1, 0.0);
    EXPECT_EQ (filter.a1, 0.0);
    EXPECT_EQ (filter.process (0, 0.25), 0.25);
}

TEST (OptoTiltFilter, RecomputesOnlyWhenTheTiltChanges)
{
    OptoTiltFilter filter;
    EXPECT_TRUE (filter.setTilt (3.0f, 48000.0));
    EXPECT_FALSE (filter.setTilt (3.0f, 48000.0));
    EXPECT_TRUE (filter.setTilt (-3.0f, 48000.0));
    EXPECT_FALSE (filter.setTilt (std::nanf (""), 48000.0)) << "a broken tilt keeps the last coefficients";
}

TEST (OptoTiltFilter, ChannelsKeepTheirOwnMemories)
{
    OptoTiltFilter filter;
    filter.setTilt (12.0f, 48000.0);
    for (int i = 0; i < 100; ++i)
        filter.process (0, 1.0);

    EXPECT_EQ (filter.x1[1], 0.0);
    EXPECT_EQ (filter.y1[1], 0.0);
    // -12 dB is a gain of about 0.251.
    EXPECT_NEAR (filter.y1[0], std::pow (10.0, -12.0 / 20.0), 1.0e-3) << "a step settles at the low shelf";
}
} // namespace
