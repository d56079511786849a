#include "plugins/pre/dsp/PreampShaping.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using namespace jx::pre;

TEST (FastPow, FollowsThePowerFunction)
{
    struct Case { double a, b; };
    const std::vector<Case> cases { { 2.0, 3.0 }, { 0.5, 4.0 }, { 10.0, 0.2 }, { 1.7, 1.0 / 7.0 },
                                    { 1.0e-6, 5.0 }, { 123.456, -1.3 }, { 1.0, 9.0 } };

    for (const auto& [a, b] : cases)
        EXPECT_NEAR (fastPow (a, b) / std::pow (a, b), 1.0, 1e-7) << a << "^" << b;

    // Zero and vanishing bases count as 2^-996.5: tiny, yet never zero or NaN.
    for (double a : { 0.0, 1.0e-301, -1.0 })
    {
        EXPECT_GT (fastPow (a, 0.2), 0.0) << a;
        EXPECT_TRUE (std::isfinite (fastPow (a, 0.2))) << a;
    }
}

TEST (SoftClip, ZeroStaysZeroAndLargeInputsApproachTheirCeilings)
{
    EXPECT_EQ (softClip (0.0, 8.0, -6.4, 4.0, 0.001), 0.0);

    struct Case { double x, expected; };
    const double p = 8.0, n = -6.4, even = 0.001;
    const std::vector<Case> cases {
        { 1.0e6, p + even * p * p },    // the positive ceiling, plus its second-harmonic lift
        { -1.0e6, n + even * n * n },   // the negative ceiling is its own
    };

    for (const auto& [x, expected] : cases)
        EXPECT_NEAR (softClip (x, p, n, 4.0, even), expected, 1e-4) << x;

    // Small signals pass nearly untouched; a sharper knee holds them straighter for longer.
    EXPECT_NEAR (softClip (0.01, p, n, 4.0, 0.0), 0.01, 1e-9);
    EXPECT_GT (softClip (6.0, p, n, 9.0, 0.0), softClip (6.0, p, n, 3.0, 0.0));
}

TEST (UnitTolerances, ReferenceUnitIsNominalAndOthersStayInTheirSpread)
{
    static_assert (unitTolerances (1) == std::array { 1.0, 1.0, 1.0, 1.0 });
    static_assert (unitTolerances (4) == unitTolerances (4));

    const std::array spread { 0.12, 0.10, 0.10, 0.08 };
    bool anyDiffers = false;

    for (int unit = 2; unit <= 8; ++unit)
    {
        const auto t = unitTolerances (unit);

        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_LE (std::abs (t[i] - 1.0), spread[i]) << "unit " << unit << " factor " << i;
            anyDiffers |= std::abs (t[i] - 1.0) > 0.001;
        }

        EXPECT_NE (t, unitTolerances (unit == 8 ? 2 : unit + 1)) << unit;
    }

    EXPECT_TRUE (anyDiffers);
}

TEST (SoftClip, PairsGiveTheScalarResultInEachLane)
{
    // Both signs, the knee's range, zero, tiny, huge and broken inputs, ceilings per lane.
    const std::vector<double> inputs { 0.0, -0.0, 1.0e-310, 0.003, -0.7, 5.9, -6.3, 8.0, 31.0, -1.0e9, 1.0e300,
                                       std::numeric_limits<double>::infinity(), std::nan ("") };
    const std::vector<double> knees { 2.65, 4.0, 4.85, 7.0, 10.0 };

    for (double knee : knees)
        for (size_t i = 0; i < inputs.size(); ++i)
        {
            const double a = inputs[i], b = inputs[(i + 5) % inputs.size()];
            const auto pair = softClip (jx::pairOf (a, b), jx::pairOf (8.0, 7.2), jx::pairOf (-6.4, -5.9),
                                        jx::splat (knee), jx::pairOf (0.001, 0.0));
            const double first = softClip (a, 8.0, -6.4, knee, 0.001);
            const double second = softClip (b, 7.2, -5.9, knee, 0.0);

            // Bit for bit, NaN included.
            EXPECT_EQ (std::bit_cast<std::uint64_t> (pair[0]), std::bit_cast<std::uint64_t> (first)) << a << " knee " << knee;
            EXPECT_EQ (std::bit_cast<std::uint64_t> (pair[1]), std::bit_cast<std::uint64_t> (second)) << b << " knee " << knee;
        }
}
