/*
 * Compares fast softplus, bleed and diode current functions with the same formulas evaluated in
 * long double. Dense sweeps keep the worst error and test it once at the end, and separate checks
 * pin down huge and NaN arguments. The scalar functions are measured against the formulas first;
 * the pair versions are then held to the scalar ones bit for bit, so they inherit that accuracy.
 */
#include "plugins/mu/dsp/MuSoftplus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

using namespace jx::mu;

namespace
{
// log1p keeps the result when exp (h) is tiny. In double precision, adding 1 to exp (-40), about
// 4e-18, would round to exactly 1 and the logarithm to 0.
long double exactSoftplus (long double h)
{
    return std::log1p (std::exp (h));
}

// Comparing bits lets two equal NaN results match, which == would refuse, and tells -0.0 from 0.0,
// which == would not.
std::uint64_t bitsOf (double x)
{
    return std::bit_cast<std::uint64_t> (x);
}
} // namespace

TEST (MuSoftplus, TailFollowsTheExactCurveAcrossEverySegment)
{
    // Dense steps, plus both sides of every segment edge, where a wrong index or offset shows.
    double worst = 0.0;
    const auto check = [&] (double a)
    {
        const double error = std::abs ((double) ((long double) softplusTail (a) - exactSoftplus (-(long double) a)));
        worst = std::max (worst, error);
    };

    // The sweep runs to 45, past the last edge at 40. The function is held there, but the exact
    // tail is already below 5e-18, far inside the limit.
    for (int i = 0; i <= 450000; ++i)
        check (i * 1.0e-4);

    // Edges lie 0.25 apart, so edge 160 is 40. The lower neighbour of edge 0 is negative and is
    // skipped, because the function is held at zero there while the exact curve goes on rising.
    for (int edge = 0; edge <= 160; ++edge)
        for (const double a : { std::nextafter (edge * 0.25, -1.0), edge * 0.25, std::nextafter (edge * 0.25, 100.0) })
            if (a >= 0.0)
                check (a);

    EXPECT_LT (worst, 2.0e-14);
    EXPECT_EQ (softplusTail (1.0e300), softplusTail (40.0));
    EXPECT_LT (softplusTail (40.0), 1.0e-17);
    EXPECT_EQ (softplusTail (-3.0), softplusTail (0.0)) << "held at zero";
    // NaN reads the far end, where the tail is almost nothing, so it cannot spread through the
    // result.
    EXPECT_EQ (softplusTail (std::numeric_limits<double>::quiet_NaN()), softplusTail (40.0));
}

TEST (MuSoftplus, ClampedSoftplusAndBleedMatchTheirFormulas)
{
    double worst = 0.0;
    for (int i = -800000; i <= 800000; ++i)
    {
        const double h = i * 1.0e-4;
        const long double held = std::clamp ((long double) h, -60.0L, 60.0L);
        const long double exact = exactSoftplus (held);
        // Dividing by at least 1 makes this an absolute error for small results and a relative one
        // for large: at h = 60 the limit allows about 1.2e-12.
        worst = std::max (worst, (double) std::abs (((long double) clampedSoftplus (h) - exact) / std::max (exact, 1.0L)));
    }
    EXPECT_LT (worst, 2.0e-14);
    EXPECT_EQ (clampedSoftplus (1.0e300), 60.0) << "the diode's charge saturates";
    EXPECT_LT (clampedSoftplus (-1.0e300), 1.0e-17);
    // Here NaN acts like a very negative argument and gives almost no charge.
    EXPECT_LT (clampedSoftplus (std::numeric_limits<double>::quiet_NaN()), 1.0e-17);

    // The bleed is a few microamperes and the diode's current tens of milliamperes at most; what
    // matters is their absolute error.
    double worstBleed = 0.0, worstCurrent = 0.0;
    for (int i = 0; i <= 60000; ++i)
    {
        const double s = i * 1.0e-3;
        // Over s from 0 to 60, the range clampedSoftplus can return, the inner argument moves only
        // from -10 to -9.55, so the bleed grows from about 2.3 to 3.6 microamperes.
        const long double exact = 0.05L * exactSoftplus (0.0075L * s - 10.0L);
        worstBleed = std::max (worstBleed, (double) std::abs ((long double) sidechainBleed (s) - exact));
        worstCurrent = std::max (worstCurrent, (double) std::abs ((long double) diodeCurrent (s) - (0.000375L * s - exact)));
    }
    EXPECT_LT (worstBleed, 1.0e-15);
    EXPECT_LT (worstCurrent, 1.0e-15);
}

TEST (MuSoftplus, PairsMatchSingleValuesBitForBit)
{
    // The values sit around a segment edge, the table's end at 40 and the clamp at 60. Trying each
    // with every other shows that a clamped or NaN lane leaves its neighbour alone.
    const double values[] = { 0.0, 1.0e-300, 0.124999, 0.25, 3.3, 39.99, 40.0, 59.0, 61.0, -0.5, -7.25, -60.0, -1.0e9,
                              std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() };

    for (const double a : values)
        for (const double b : values)
        {
            const auto pair = jx::pairOf (a, b);
            const auto tail = softplusTailPair (jx::pairAbs (pair));
            const auto soft = clampedSoftplusPair (pair);
            EXPECT_EQ (bitsOf (tail[0]), bitsOf (softplusTail (std::abs (a)))) << a;
            EXPECT_EQ (bitsOf (tail[1]), bitsOf (softplusTail (std::abs (b)))) << b;
            // With edges 0.25 apart, four times the argument is its position in segments: 3.3
            // becomes 13.2, inside segment 13. Multiplying by 4 is exact for these values, so
            // identical bits can be demanded.
            const auto tailFourfold = softplusTailPairOfFourfold (jx::pairAbs (pair) * 4.0);
            EXPECT_EQ (bitsOf (tailFourfold[0]), bitsOf (softplusTail (std::abs (a)))) << a;
            EXPECT_EQ (bitsOf (tailFourfold[1]), bitsOf (softplusTail (std::abs (b)))) << b;
            EXPECT_EQ (bitsOf (soft[0]), bitsOf (clampedSoftplus (a))) << a;
            EXPECT_EQ (bitsOf (soft[1]), bitsOf (clampedSoftplus (b))) << b;
            const auto fourfold = clampedSoftplusPairOfFourfold (pair * 4.0);
            EXPECT_EQ (bitsOf (fourfold[0]), bitsOf (clampedSoftplus (a))) << a;
            EXPECT_EQ (bitsOf (fourfold[1]), bitsOf (clampedSoftplus (b))) << b;

            // These two take a softplus result, not a raw argument, so only 0 to 60 is compared.
            // NaN fails the comparisons and is left out too.
            if (a >= 0.0 && a <= 60.0 && b >= 0.0 && b <= 60.0)
            {
                const auto bleed = sidechainBleedPair (pair);
                EXPECT_EQ (bitsOf (bleed[0]), bitsOf (sidechainBleed (a))) << a;
                EXPECT_EQ (bitsOf (bleed[1]), bitsOf (sidechainBleed (b))) << b;
                const auto current = diodeCurrentPair (pair);
                EXPECT_EQ (bitsOf (current[0]), bitsOf (diodeCurrent (a))) << a;
                EXPECT_EQ (bitsOf (current[1]), bitsOf (diodeCurrent (b))) << b;
            }
        }
}

TEST (MuSoftplus, DiodeTablesFollowTheirFormulas)
{
    // The diode's current as one table of its argument, against the formula in long double,
    // across every segment and past both ends.
    const auto exactCurrent = [] (long double h)
    {
        const long double s = exactSoftplus (std::clamp (h, -60.0L, 60.0L));
        return 0.000375L * s - 0.05L * exactSoftplus (0.0075L * s - 10.0L);
    };

    double worst = 0.0;
    for (int i = -700000; i <= 700000; ++i)
    {
        const double h = i * 1.0e-4;
        worst = std::max (worst, (double) std::abs ((long double) diodeCurrentOfArgument (h) - exactCurrent (h)));
    }
    EXPECT_LT (worst, 2.0e-15) << "amperes";
    // NaN reads the low end. At -40 and below the softplus adds under 2e-21 A, so only the
    // constant bleed of about -2.3 microamperes remains.
    EXPECT_EQ (diodeCurrentOfArgument (std::numeric_limits<double>::quiet_NaN()), diodeCurrentOfArgument (-40.0));
    EXPECT_EQ (diodeCurrentOfArgument (1.0e300), diodeCurrentOfArgument (60.0));

    // The rectifier's tails scaled into the diode's positions: the parts add up to the tail.
    using namespace jx::mu::softplus_detail;
    double worstTail = 0.0;
    for (int i = 0; i <= 450000; ++i)
    {
        const double a = i * 1.0e-4;
        // Both lanes receive the same argument, so reading lane 0 of the sum is enough.
        const auto parts = rectifierTailPartsOfFourfold (jx::splat (a * 4.0));
        // The exact tail is held at 40 like the table, then scaled by the factor that the parts
        // already contain; the limit below is scaled by it as well.
        const long double exact = exactSoftplus (-(long double) std::min (a, 40.0)) * rectifierToDiodePosition;
        worstTail = std::max (worstTail, (double) std::abs ((long double) (parts.early + parts.late)[0] - exact));
    }
    EXPECT_LT (worstTail, 2.0e-14 * rectifierToDiodePosition);
}
