/*
 * Checks the numeric building blocks of the preamp's shaping: a fast power function, a soft
 * clipper with separate ceilings for each sign, and per-unit tolerance factors. The clipper comes
 * in a scalar form, a two-lane form and a form whose knee is a template argument. Scalar and pair
 * results must agree to the last bit, while accuracy is measured against std::pow or the law
 * written out in the test.
 */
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

    // Dividing by the reference makes the tolerance relative, so tiny results such as 1e-6^5 are
    // held as tightly as large ones.
    for (const auto& [a, b] : cases)
        EXPECT_NEAR (fastPow (a, b) / std::pow (a, b), 1.0, 1e-7) << a << "^" << b;

    // Zero and vanishing bases count as 2^-996.5: tiny, yet never zero or NaN.
    for (double a : { 0.0, 1.0e-301, -1.0 })
    {
        // The base 1e-301 is about 2^-999.9, already under the floor, so it is treated like zero
        // and the negative base. Raised to 0.2, the floor gives about 2^-199.3, well inside the
        // range of a double.
        EXPECT_GT (fastPow (a, 0.2), 0.0) << a;
        EXPECT_TRUE (std::isfinite (fastPow (a, 0.2))) << a;
    }
}

TEST (SoftClip, ZeroStaysZeroAndLargeInputsApproachTheirCeilings)
{
    EXPECT_EQ (softClip (0.0, 8.0, -6.4, 4.0, 0.001), 0.0);

    struct Case { double x, expected; };
    // The lift is even * y * y, which is positive for both signs: the ceilings end at 8 + 0.064 =
    // 8.064 and -6.4 + 0.041 = -6.359.
    const double p = 8.0, n = -6.4, even = 0.001;
    const std::vector<Case> cases {
        { 1.0e6, p + even * p * p },    // the positive ceiling, plus its second-harmonic lift
        { -1.0e6, n + even * n * n },   // the negative ceiling is its own
    };

    for (const auto& [x, expected] : cases)
        EXPECT_NEAR (softClip (x, p, n, 4.0, even), expected, 1e-4) << x;

    // Small signals pass nearly untouched; a sharper knee holds them straighter for longer.
    EXPECT_NEAR (softClip (0.01, p, n, 4.0, 0.0), 0.01, 1e-9);
    // At 6 of 8 V the law gives about 5.95 with knee 9 but 5.34 with knee 3.
    EXPECT_GT (softClip (6.0, p, n, 9.0, 0.0), softClip (6.0, p, n, 3.0, 0.0));
}

TEST (UnitTolerances, ReferenceUnitIsNominalAndOthersStayInTheirSpread)
{
    // The static_asserts also require unitTolerances to be usable in constant expressions, so a
    // change that needs run-time work stops the build.
    static_assert (unitTolerances (1) == std::array { 1.0, 1.0, 1.0, 1.0 });
    static_assert (unitTolerances (4) == unitTolerances (4));

    // Largest allowed deviation of each factor from 1, in the order the factors are returned; the
    // first may run from 0.88 to 1.12.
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

        // Neighbouring units must differ. Unit 8 wraps to 2 rather than 1, because unit 1 is the
        // nominal reference.
        EXPECT_NE (t, unitTolerances (unit == 8 ? 2 : unit + 1)) << unit;
    }

    // Without this, factors that stayed at 1.0 would pass the spread check above.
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
            // The second lane takes the input five places on, so the lanes hold unrelated values:
            // 8.0 is paired with NaN, and 31.0 wraps round to 0.0. A lane that leaked into its
            // neighbour would show up here.
            const double a = inputs[i], b = inputs[(i + 5) % inputs.size()];
            const auto pair = softClip (jx::pairOf (a, b), jx::pairOf (8.0, 7.2), jx::pairOf (-6.4, -5.9),
                                        jx::splat (knee), jx::pairOf (0.001, 0.0));
            const double first = softClip (a, 8.0, -6.4, knee, 0.001);
            const double second = softClip (b, 7.2, -5.9, knee, 0.0);

            // Bit for bit, NaN included.
            EXPECT_EQ (std::bit_cast<std::uint64_t> (pair[0]), std::bit_cast<std::uint64_t> (first)) << a << " knee " << knee;
            // Comparing bit patterns also tells -0.0 from 0.0, and lets equal NaNs match, which a
            // floating-point comparison would not.
            EXPECT_EQ (std::bit_cast<std::uint64_t> (pair[1]), std::bit_cast<std::uint64_t> (second)) << b << " knee " << knee;
        }
}

TEST (SoftClip, FixedKneesFollowTheExactLawInBothForms)
{
    const double p = 8.0, n = -6.4, even = 0.002;

    // The law itself, in full precision.
    const auto exact = [&] (double x, double knee)
    {
        // n is stored as a negative number, so it is negated to make the ratio's ceiling positive.
        const double ceiling = x >= 0.0 ? p : -n;
        const double y = x / std::pow (1.0 + std::pow (std::abs (x / ceiling), knee), 1.0 / knee);
        return y + even * y * y;
    };

    const auto check = [&] (auto clip, double knee)
    {
        for (double x : { 0.0, 1.0e-9, 0.02, -0.5, 3.0, -5.0, 7.9, 8.1, -12.0, 40.0, -1.0e4, 1.0e9 })
        {
            const double single = clip (x, 0.0);
            // The error bound is relative; the 1e-300 term keeps it above zero at x = 0, where the
            // exact result is 0.
            EXPECT_NEAR (single, exact (x, knee), 2.0e-8 * (std::abs (exact (x, knee)) + 1.0e-300)) << x << " knee " << knee;

            const auto pair = clip (x, 1.0);
            EXPECT_EQ (std::bit_cast<std::uint64_t> (pair), std::bit_cast<std::uint64_t> (single)) << x << " knee " << knee;
        }

        // Far beyond the ceiling, the ceiling and its lift; not an overflow.
        EXPECT_NEAR (clip (1.0e300, 0.0), p + even * p * p, 1e-9) << knee;
        // The exact law cannot serve as reference here: (1e300 / 6.4)^4 overflows to infinity and
        // would give 0. The expected value is built from the ceiling instead, -6.4 + 0.002 * 40.96
        // = -6.318.
        EXPECT_NEAR (clip (-1.0e300, 0.0), n + even * n * n, 1e-9) << knee;
    };

    // Second argument 1: the pair form, lane 0 (lane 1 gets another input).
    const auto form = [&] (auto fixed)
    {
        // Wraps a clipper so that check can call either form through one signature and always gets
        // a scalar back.
        return [=] (double x, double pairForm)
        {
            if (pairForm == 0.0)
                return fixed (x, p, n, even);

            const auto both = fixed (jx::pairOf (x, -3.0 * x), jx::splat (p), jx::splat (n), jx::splat (even));
            return both[0];
        };
    };

    // The template argument is twice the knee, which lets an integer express half steps: 13 stands
    // for 6.5.
    check (form ([] (auto x, auto a, auto b, auto e) { return softClipFixed<8> (x, a, b, e); }), 4.0);
    check (form ([] (auto x, auto a, auto b, auto e) { return softClipFixed<13> (x, a, b, e); }), 6.5);
    check (form ([] (auto x, auto a, auto b, auto e) { return softClipFixed<14> (x, a, b, e); }), 7.0);
    check (form ([] (auto x, auto a, auto b, auto e) { return softClipFixed<18> (x, a, b, e); }), 9.0);
    check (form ([] (auto x, auto a, auto b, auto e) { return softClipFixed<20> (x, a, b, e); }), 10.0);
}
