#include "shell/dsp/FastMath.h"
#include "shell/dsp/FastMathPair.h"
#include "shell/dsp/UnitScatter.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

using namespace jx;

TEST (FastMath, ExactPointsAndLimits)
{
    EXPECT_EQ (fastExp2 (0.0), 1.0);
    EXPECT_EQ (fastLog2 (1.0), 0.0);
    EXPECT_EQ (fastExp2 (2000.0), std::ldexp (1.0, 960));
    EXPECT_EQ (fastExp2 (-2000.0), std::ldexp (1.0, -960));
    EXPECT_EQ (fastExp2 (10.0), 1024.0);

    for (const double x : { 0.0, -1.0, 1.0e-301, -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN() })
        EXPECT_EQ (fastLog2 (x), -996.5) << x;
}

TEST (FastMath, FollowsTheLibraryClosely)
{
    for (double x = -60.0; x <= 60.0; x += 0.0137)
        ASSERT_NEAR (fastExp2 (x) / std::exp2 (x), 1.0, 1.0e-8) << x;

    for (double x = 1.0e-30; x < 1.0e30; x *= 1.37)
        ASSERT_NEAR (fastLog2 (x), std::log2 (x), 1.0e-7) << x;

    // Powers as the engines form them: u^p = 2^(log2 u * p).
    EXPECT_NEAR (fastExp2 (fastLog2 (3.0) * 1.5), std::pow (3.0, 1.5), 1.0e-6);
}

TEST (FastMath, TanhFollowsTheLibraryOnBothSidesOfItsSeams)
{
    for (double x = -25.0; x <= 25.0; x += 0.00731)
        ASSERT_NEAR (fastTanh (x), std::tanh (x), 1.0e-7 * std::abs (std::tanh (x)) + 1.0e-15) << x;

    for (const double x : { 1.0e-12, 0.0624999, 0.0625, 0.0625001, 19.999, 20.0, 20.001, 1.0e300 })
    {
        EXPECT_NEAR (fastTanh (x), std::tanh (x), 1.0e-7 * std::tanh (x)) << x;
        EXPECT_EQ (fastTanh (-x), -fastTanh (x)) << x;
    }

    EXPECT_EQ (fastTanh (0.0), 0.0);
}

TEST (UnitScatter, KnownValuesAndTheNominalUnit)
{
    EXPECT_EQ (unitScatter (1, 0x12345678u), 0.0);
    EXPECT_EQ (unitScatter (0, 0u), 0.0);
    EXPECT_EQ (unitScatter (-3, 7u), 0.0);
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

TEST (FastMathPair, EveryLaneGivesTheScalarBits)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();

    // Seams of each form, roundings on the half, limits, zeros, non-finite values, and a sweep.
    std::vector<double> inputs { 0.0, -0.0, 0.0625, -0.0625, 0.06249999999, 20.0, -20.0, 20.0000001,
                                 0.5, -0.5, 1.5, -1.5, 959.5, 960.0, -960.0, 961.0, -2000.0, 2000.0,
                                 1.4142135623730951, 1.4142135623730954, 1.0e-300, 0.99e-300, 5.0e-324,
                                 1.0e300, -1.0, inf, -inf, nan, -nan };
    for (double x = -70.0; x <= 70.0; x += 0.0371)
        inputs.push_back (x);
    for (double x = 1.0e-30; x < 1.0e30; x *= 1.91)
        inputs.push_back (x);

    const auto sameBits = [] (double a, double b) { return std::bit_cast<std::uint64_t> (a) == std::bit_cast<std::uint64_t> (b); };

    for (size_t i = 0; i < inputs.size(); ++i)
    {
        const double x = inputs[i], other = inputs[(i * 7 + 3) % inputs.size()];
        const DoublePair pair { x, other };
        const DoublePair exp2 = fastExp2Pair (pair), log2 = fastLog2Pair (pair), tanh = fastTanhPair (pair);

        ASSERT_TRUE (sameBits (exp2[0], fastExp2 (x)) && sameBits (exp2[1], fastExp2 (other))) << x << ", " << other;
        ASSERT_TRUE (sameBits (log2[0], fastLog2 (x)) && sameBits (log2[1], fastLog2 (other))) << x << ", " << other;

        ASSERT_TRUE (sameBits (tanh[0], fastTanh (x)) && sameBits (tanh[1], fastTanh (other))) << x << ", " << other;
    }
}
