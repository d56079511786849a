/*
 * Checks how a unit number becomes seven small offsets, the seats, and how these shift the
 * channel's targets. The expected seats are rebuilt here from unitScatter, then compared with
 * seatsFor and put into the target formulas by hand. The first tests cover the seats alone,
 * including the drift of the right channel; the later ones prepare a channel and read its targets.
 */
#include "plugins/qf/dsp/ExciterChannel.h"
#include "plugins/qf/dsp/SidebandGain.h"
#include "shell/dsp/UnitScatter.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace jx::qf;

namespace
{
// Seat k - 1 draws from its own seed, so the seven offsets do not depend on each other. Seat 5 is
// scaled by 0.6 and later acts as decibels on the sideband gain.
ExciterChannel::Seats ownSeats (int unit)
{
    ExciterChannel::Seats s {};
    for (std::uint32_t k = 1; k <= 7; ++k)
        s[k - 1] = jx::unitScatter (unit, 0x51460000u + k);
    s[5] *= 0.6;
    return s;
}
} // namespace

TEST (ExciterSeating, EachChannelTakesItsUnitsScatterAndTheRightDriftsTwoUnitsOn)
{
    struct Case { int unit; double pair; int leftUnit; int rightUnit; };
    // The partner is two units on and wraps after 8, so 7 leads to 1 and 8 to 2. A pair of 0
    // leaves the right channel on its own unit.
    const Case cases[] = {
        { 1, 0.0, 1, 1 },
        { 7, 1.0, 7, 1 },       // the right channel of unit 7 becomes unit 1: all zero
        { 6, 1.0, 6, 8 },
        { 8, 1.0, 8, 2 },
        { 1, 1.0, 1, 3 },
        { 4, 3.0, 4, 6 },       // drift held at 1
        { 5, 0.0, 5, 5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.unit);
        EXPECT_EQ (ExciterChannel::seatsFor (c.unit, c.pair, 0), ownSeats (c.leftUnit)) << "the left never drifts";
        const auto right = ExciterChannel::seatsFor (c.unit, c.pair, 1);
        const auto expected = ownSeats (c.rightUnit);
        for (size_t k = 0; k < 7; ++k)
            EXPECT_NEAR (right[k], expected[k], 1.0e-15) << k;
    }

    EXPECT_EQ (ExciterChannel::seatsFor (7, 1.0, 1), ExciterChannel::Seats {});
}

TEST (ExciterSeating, HalfDriftLiesHalfwayToThePartner)
{
    const auto own = ownSeats (2);
    const auto partner = ownSeats (4);
    const auto right = ExciterChannel::seatsFor (2, 0.5, 1);

    for (size_t k = 0; k < 7; ++k)
        EXPECT_NEAR (right[k], 0.5 * (own[k] + partner[k]), 1.0e-12) << k;
}

TEST (ExciterSeating, NominalUnitLeavesTheControlsAsTheyAre)
{
    ExciterConfig config;
    config.hftune = 4500.0;
    config.lftune = 60.0;
    config.mix = 0.35;
    config.overhang = 200.0;

    for (int index : { 0, 1 })
    {
        ExciterChannel channel;
        channel.prepare (96000.0, config, index);
        EXPECT_EQ (channel.getSeats(), ExciterChannel::Seats {});
        EXPECT_DOUBLE_EQ (channel.getHighCornerTarget(), 4500.0);
        EXPECT_DOUBLE_EQ (channel.getLowCornerTarget(), 60.0);
        EXPECT_DOUBLE_EQ (channel.getSidebandGainTarget(), sidebandGain (0.35));
        // An overhang of 200 is in milliseconds, so the release time constant is 0.2 s.
        EXPECT_DOUBLE_EQ (channel.getGirthReleaseCoeff(), 1.0 - std::exp (-1.0 / (0.2 * 96000.0)));
    }
}

TEST (ExciterSeating, OtherUnitsMoveCornersLevelsAndReleaseWithinTheirTolerances)
{
    ExciterConfig config;
    config.unit = 5;
    ExciterChannel channel;
    channel.prepare (96000.0, config, 0);
    const auto s = ownSeats (5);

    // Seats 1 and 2 scale the corners by up to 4 % and 5 % per unit of scatter, seat 5 shifts the
    // sideband in dB, and seat 6 stretches the default 90 ms release.
    EXPECT_DOUBLE_EQ (channel.getHighCornerTarget(), 3000.0 * (1.0 + 0.04 * s[1]));
    EXPECT_DOUBLE_EQ (channel.getLowCornerTarget(), 80.0 * (1.0 + 0.05 * s[2]));
    EXPECT_NEAR (channel.getSidebandGainTarget(), sidebandGain (0.2) * std::pow (10.0, s[5] / 20.0), 1.0e-15);
    EXPECT_DOUBLE_EQ (channel.getGirthReleaseCoeff(), 1.0 - std::exp (-1.0 / (0.09 * (1.0 + 0.12 * s[6]) * 96000.0)));
    // If the scatter were zero, the checks above would also hold for a channel that ignores its
    // seats; this one would not.
    EXPECT_NE (channel.getHighCornerTarget(), 3000.0);
}
