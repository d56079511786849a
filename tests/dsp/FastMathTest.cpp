// Four-wide vectors only pass between inlined functions here.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "shell/dsp/DspUtil.h"
#include "shell/dsp/FastMath.h"
#include "shell/dsp/UnitScatter.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using namespace jx;

TEST (FastMath, ExactPointsAndLimits)
{
    EXPECT_EQ (fastExp2 (0.0), 1.0);
    EXPECT_EQ (fastLog2 (1.0), 0.0);
    // The exponent is held to ±960, so huge or infinite input gives a finite power of two and
    // never overflows or reaches zero.
    EXPECT_EQ (fastExp2 (2000.0), std::ldexp (1.0, 960));
    EXPECT_EQ (fastExp2 (-2000.0), std::ldexp (1.0, -960));
    EXPECT_EQ (fastExp2 (10.0), 1024.0);
    EXPECT_EQ (fastExp2 (std::numeric_limits<double>::infinity()), std::ldexp (1.0, 960));
    // Only finiteness is asked for NaN; which number comes out is left open.
    EXPECT_TRUE (std::isfinite (fastExp2 (std::numeric_limits<double>::quiet_NaN())));

    // All inputs without a usable logarithm share one finite answer. Infinity is among them, so it
    // yields this low value and not a high one.
    for (const double x : { 0.0, -0.0, -1.0, 1.0e-301, std::numeric_limits<double>::denorm_min(),
                            -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN() })
        EXPECT_EQ (fastLog2 (x), -996.5) << x;
}

TEST (FastMath, FollowsTheLibraryClosely)
{
    // The ratio is tested because results run from 2^-60 to 2^60, where no single absolute bound
    // would suit both ends. ASSERT stops at the first bad point instead of reporting thousands.
    for (double x = -60.0; x <= 60.0; x += 0.0137)
        ASSERT_NEAR (fastExp2 (x) / std::exp2 (x), 1.0, 1.0e-8) << x;

    // Multiplying by 1.37 spreads about 440 points evenly over sixty decades. An absolute bound
    // fits here, since an error in a logarithm is a relative error in its input.
    for (double x = 1.0e-30; x < 1.0e30; x *= 1.37)
        ASSERT_NEAR (fastLog2 (x), std::log2 (x), 1.0e-7) << x;

    // Powers as the engines form them: u^p = 2^(log2 u * p).
    EXPECT_NEAR (fastExp2 (fastLog2 (3.0) * 1.5), std::pow (3.0, 1.5), 1.0e-6);
}

TEST (FastMath, TanhFollowsTheLibraryOnBothSidesOfItsSeams)
{
    // The bound is relative to the result; the added 1e-15 keeps it from shrinking to nothing near
    // zero.
    for (double x = -25.0; x <= 25.0; x += 0.00731)
        ASSERT_NEAR (fastTanh (x), std::tanh (x), 1.0e-7 * std::abs (std::tanh (x)) + 1.0e-15) << x;

    // Points just below, on and just above 0.0625 and 20, where a jump between two forms would
    // show, with one tiny and one huge value.
    for (const double x : { 1.0e-12, 0.0624999, 0.0625, 0.0625001, 19.999, 20.0, 20.001, 1.0e300 })
    {
        EXPECT_NEAR (fastTanh (x), std::tanh (x), 1.0e-7 * std::tanh (x)) << x;
        // The negative side must mirror the positive one exactly, not just closely.
        EXPECT_EQ (fastTanh (-x), -fastTanh (x)) << x;
    }

    EXPECT_EQ (fastTanh (0.0), 0.0);
}

TEST (UnitScatter, KnownValuesAndTheNominalUnit)
{
    // Unit 1 and anything below it give exactly zero whatever the tag.
    EXPECT_EQ (unitScatter (1, 0x12345678u), 0.0);
    EXPECT_EQ (unitScatter (0, 0u), 0.0);
    EXPECT_EQ (unitScatter (-3, 7u), 0.0);
    // The expected values are written to six decimals, so the tolerance is half a unit of the last
    // one.
    EXPECT_NEAR (unitScatter (2, 0u), -0.966880, 5.0e-7);
    EXPECT_NEAR (unitScatter (3, 0u), 0.186415, 5.0e-7);
    EXPECT_NEAR (unitScatter (2, 0x51460000u + 1), 0.775575, 5.0e-7);

    for (int unit = 2; unit <= 8; ++unit)
        for (std::uint32_t tag = 0; tag < 64; ++tag)
        {
            const double v = unitScatter (unit, tag);
            ASSERT_GE (v, -1.0);
            ASSERT_LE (v, 1.0);
        }
}

TEST (FastMath, TanhPairAndQuadMatchTheScalarBitForBit)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();

    // The seams of each form, roundings on the half, zeros, non-finite values, and a sweep; each
    // paired with another value so mixed forms meet in one pair.
    std::vector<double> inputs { 0.0, -0.0, 0.0625, -0.0625, 0.06249999999, 20.0, -20.0, 20.0000001,
                                 0.1732867951399863, 1.0e-300, 5.0e-324, 1.0e300, inf, -inf, nan, -nan };
    for (double x = -70.0; x <= 70.0; x += 0.0371)
        inputs.push_back (x);

    // Compares bits because == would call 0.0 and -0.0 equal, and a NaN unequal to itself.
    const auto sameBits = [] (double a, double b) { return std::bit_cast<std::uint64_t> (a) == std::bit_cast<std::uint64_t> (b); };

    for (size_t i = 0; i < inputs.size(); ++i)
    {
        // Strides of 7 and 13, wrapped by the modulo, bring distant inputs together. At i = 0 the
        // value 0.0 meets -0.0625 in the pair, and the quad holds -0.0625, 0.0, 20.0 and -0.0, so
        // its lanes need different forms at once.
        const double x = inputs[i], other = inputs[(i * 7 + 3) % inputs.size()];
        const DoublePair tanh = fastTanhPair (pairOf (x, other));
        ASSERT_TRUE (sameBits (tanh[0], fastTanh (x)) && sameBits (tanh[1], fastTanh (other))) << x << ", " << other;
        const double third = inputs[(i * 13 + 5) % inputs.size()];
        // Here x moves to the second lane, having been in the first lane of the pair, so a result
        // that depended on its lane would show.
        const DoubleQuad quad = fastTanhLanes (DoubleQuad { other, x, third, -x });
        ASSERT_TRUE (sameBits (quad[0], fastTanh (other)) && sameBits (quad[1], fastTanh (x))
                     && sameBits (quad[2], fastTanh (third)) && sameBits (quad[3], fastTanh (-x)))
            << x << ", " << other << ", " << third;
    }
}

TEST (FastMath, PairsMatchTheScalarFunctionsBitForBit)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double values[] = { 0.0, -0.0, 0.5, -0.5, 1.0, -1.0, 0.4999999999, 2.5, -2.5, 3.7, -3.7, 959.9, 960.0, 2000.0,
                              -2000.0, -959.6, 1.0e-301, 1.0e-300, 1.4142135623730951, 1.41421356237309515, 7.0e10,
                              -86.6, 86.6, nan, inf, -inf };

    // Each value shares a pair with three different neighbours; neither lane may be affected by
    // what the other holds.
    for (const double a : values)
        for (const double b : { 0.0, -3.3, 1.0e5 })
        {
            const DoublePair e = fastExp2Pair (pairOf (a, b));
            const DoublePair l = fastLog2Pair (pairOf (a, b));
            ASSERT_EQ (std::bit_cast<std::uint64_t> (e[0]), std::bit_cast<std::uint64_t> (fastExp2 (a))) << a;
            ASSERT_EQ (std::bit_cast<std::uint64_t> (e[1]), std::bit_cast<std::uint64_t> (fastExp2 (b))) << b;
            ASSERT_EQ (std::bit_cast<std::uint64_t> (l[0]), std::bit_cast<std::uint64_t> (fastLog2 (a))) << a;
            ASSERT_EQ (std::bit_cast<std::uint64_t> (l[1]), std::bit_cast<std::uint64_t> (fastLog2 (b))) << b;
        }

    // Both lanes get the same input, and this sweep reads the second lane while the logarithm's
    // below reads the first.
    for (double x = -70.0; x <= 70.0; x += 0.0731)
        ASSERT_EQ (fastExp2Pair (splat (x))[1], fastExp2 (x)) << x;

    for (double x = 1.0e-30; x < 1.0e30; x *= 1.37)
        ASSERT_EQ (fastLog2Pair (splat (x))[0], fastLog2 (x)) << x;
}

namespace
{
double expArithmetic (double x) { return expNonPositive<double, std::uint64_t> (x); }
}

TEST (ExpArithmetic, FollowsTheLibraryWithinTwoUlp)
{
    for (double x = -700.0; x <= 0.0; x += 0.00731)
    {
        const double expected = std::exp (x);
        // One ulp is the gap to the next double up; 2.0 serves as the direction because e^x is at
        // most 1 here. At the low end e^-700 is about 1e-304, still a normal number, so the gap
        // keeps its relative size.
        const double ulp = std::nextafter (expected, 2.0) - expected;
        ASSERT_LE (std::abs (expArithmetic (x) - expected), 2.0 * ulp) << x;
    }

    // Below the floor it holds at e^-700; NaN stays NaN.
    EXPECT_EQ (expArithmetic (-1.0e6), expArithmetic (-700.0));
    EXPECT_EQ (expArithmetic (-std::numeric_limits<double>::infinity()), expArithmetic (-700.0));
    // Unlike fastExp2, which turns NaN into a finite number, this one passes it on.
    EXPECT_TRUE (std::isnan (expArithmetic (std::numeric_limits<double>::quiet_NaN())));
    EXPECT_EQ (expArithmetic (0.0), 1.0);
}

TEST (ExpArithmetic, Log1pOfUnitFollowsTheLibraryWithinFourUlp)
{
    for (double x = 0.0; x <= 1.0; x += 0.0000731)
    {
        const double expected = std::log1p (x);
        const double ulp = std::nextafter (expected, 2.0) - expected;
        // At x = 0 the gap is the smallest denormal, so the bound there is practically zero.
        ASSERT_LE (std::abs (log1pOfUnit (x) - expected), 4.0 * ulp) << x;
    }
    // The linear sweep jumps from 0 straight to 0.0000731, so this one covers the tiny inputs.
    // There the result is about x itself, and a plain log (1 + x) would fail: 1 + 1e-20 rounds to
    // 1 and gives 0.
    for (double x = 1.0e-300; x < 1.0e-3; x *= 1.37)
        ASSERT_LE (std::abs (log1pOfUnit (x) - std::log1p (x)), 4.0 * (std::nextafter (std::log1p (x), 2.0) - std::log1p (x))) << x;

    EXPECT_EQ (log1pOfUnit (0.0), 0.0);
    // Checked on its own because the sweep's last step falls near 0.99993, short of 1.
    EXPECT_NEAR (log1pOfUnit (1.0), std::log1p (1.0), 4.0 * (std::nextafter (std::log1p (1.0), 2.0) - std::log1p (1.0)));
}

TEST (ExpArithmetic, TanhFastStaysCloseToTheLibrary)
{
    // The bound is absolute, about four times the spacing of doubles just below 1; for small x it
    // says little about relative error.
    for (double x = -25.0; x <= 25.0; x += 0.000913)
        ASSERT_NEAR (tanhFast (x), std::tanh (x), 4.0e-16) << x;
}

TEST (FastMath, ShortChainFormsFollowTheLibraryAndAgreeLaneByLane)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    // Across octave and table-step edges, both signs, and beyond the held range.
    for (double x = -80.0; x <= 80.0; x += 0.00377)
        ASSERT_NEAR (fastExp2ShortChain (OneLane { x })[0] / std::exp2 (x), 1.0, 1.0e-10) << x;
    // The same exact point and limits as fastExp2, so both forms agree at the ends of the range.
    EXPECT_EQ (fastExp2ShortChain (OneLane { 0.0 })[0], 1.0);
    EXPECT_EQ (fastExp2ShortChain (OneLane { 2000.0 })[0], std::ldexp (1.0, 960));
    EXPECT_EQ (fastExp2ShortChain (OneLane { -inf })[0], std::ldexp (1.0, -960));
    EXPECT_TRUE (std::isfinite (fastExp2ShortChain (OneLane { nan })[0]));

    for (double x = 1.0e-200; x < 1.0e200; x *= 1.0173)
        ASSERT_NEAR (fastLog2ShortChain (OneLane { x })[0], std::log2 (x), 1.0e-9) << x;
    // 1 and the doubles beside 1 and 2 lie at the edges of an octave, where an exponent and a
    // mantissa split inconsistently would be off by a whole 1. The bound is ten times tighter than
    // in the sweep.
    for (const double x : { 1.0, std::nextafter (1.0, 2.0), std::nextafter (2.0, 1.0), 1.5, 1.99609375 })
        EXPECT_NEAR (fastLog2ShortChain (OneLane { x })[0], std::log2 (x), 1.0e-10) << x;
    // The same inputs and the same answer as for fastLog2.
    for (const double x : { 0.0, -0.0, -1.0, 1.0e-301, std::numeric_limits<double>::denorm_min(), -inf, inf, nan })
        EXPECT_EQ (fastLog2ShortChain (OneLane { x })[0], -996.5) << x;

    // One channel alone and the same channel beside another give the same bits.
    const double values[] = { 0.0, -0.0, 0.5, -0.5, 1.0, -1.0, 1.0 / 128.0, -1.0 / 128.0, 3.7, -3.7, 959.9, 2000.0,
                              -2000.0, 1.0e-300, 1.4142135623730951, 1.99999, 7.0e10, nan, inf, -inf };
    for (const double a : values)
        for (const double b : { 0.0, -3.3, 1.0e5, nan })
        {
            // The logarithm takes the pair in swapped order, so a is tried in both lanes, and a
            // NaN in the other lane must not disturb it.
            const DoublePair e = fastExp2ShortChain (pairOf (a, b));
            const DoublePair l = fastLog2ShortChain (pairOf (b, a));
            ASSERT_EQ (std::bit_cast<std::uint64_t> (e[0]), std::bit_cast<std::uint64_t> (fastExp2ShortChain (OneLane { a })[0])) << a;
            ASSERT_EQ (std::bit_cast<std::uint64_t> (e[1]), std::bit_cast<std::uint64_t> (fastExp2ShortChain (OneLane { b })[0])) << b;
            ASSERT_EQ (std::bit_cast<std::uint64_t> (l[1]), std::bit_cast<std::uint64_t> (fastLog2ShortChain (OneLane { a })[0])) << a;
            ASSERT_EQ (std::bit_cast<std::uint64_t> (l[0]), std::bit_cast<std::uint64_t> (fastLog2ShortChain (OneLane { b })[0])) << b;
        }
}
