/*
 * Fits the polynomial tables that the header's inline functions evaluate, once, during static
 * initialisation. chebyshevFit does the work; the other fitting functions hand it a curve and a
 * mapping from z or w to the curve's own argument, which must match the mapping used at
 * evaluation. No fit reads another table, so the tables do not depend on the order in which they
 * are initialised.
 */
#include "MuSoftplus.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace jx::mu
{
namespace
{
/** The polynomial of degree N - 1 in z through f at the Chebyshev nodes of -half..half: close to
    the best fit of that degree. Solved in long double, so the double coefficients carry no
    visible rounding of their own. */
template <std::size_t N, typename Function>
std::array<double, N> chebyshevFit (double half, Function f)
{
    // Each row holds the powers of one node, with the function's value in the extra last column.
    std::array<std::array<long double, N + 1>, N> rows {};

    for (std::size_t j = 0; j < N; ++j)
    {
        // The nodes lie strictly inside the interval: for N = 8 and half = 0.5 the first is about
        // 0.4904.
        const long double z = half * std::cos (std::numbers::pi_v<long double> * ((long double) j + 0.5L) / (long double) N);
        long double power = 1.0L;

        for (std::size_t k = 0; k < N; ++k, power *= z)
            rows[j][k] = power;

        rows[j][N] = f (z);
    }

    // Gaussian elimination with partial pivoting.
    for (std::size_t col = 0; col < N; ++col)
    {
        std::size_t pivot = col;
        for (std::size_t r = col + 1; r < N; ++r)
            if (std::abs (rows[r][col]) > std::abs (rows[pivot][col]))
                pivot = r;

        std::swap (rows[col], rows[pivot]);

        // Clearing the column above the pivot as well as below leaves one unknown per row, so no
        // back substitution is needed.
        for (std::size_t r = 0; r < N; ++r)
            if (r != col)
            {
                // The factor is taken before the inner loop, whose first step overwrites
                // rows[r][col].
                const long double m = rows[r][col] / rows[col][col];
                for (std::size_t k = col; k <= N; ++k)
                    rows[r][k] -= m * rows[col][k];
            }
    }

    std::array<double, N> c {};
    for (std::size_t k = 0; k < N; ++k)
        c[k] = (double) (rows[k][N] / rows[k][k]);
    return c;
}

std::array<softplus_detail::Segment, softplus_detail::segmentCount> fitTail()
{
    using namespace softplus_detail;
    std::array<Segment, segmentCount> segments {};

    for (int i = 0; i < segmentCount; ++i)
    {
        // Segment 0 has its centre at 0.125 and covers 0..0.25 as z runs from -0.5 to 0.5; segment
        // 159 ends at 40.
        const long double centre = ((long double) i + 0.5L) / segmentsPerUnit;
        const auto c = chebyshevFit<8> (0.5, [&] (long double z)
                                        { return std::log1p (std::exp (-(centre + z / segmentsPerUnit))); });

        for (std::size_t k = 0; k < 8; ++k)
            segments[(std::size_t) i].c[k] = c[k];
    }

    return segments;
}

std::array<double, 7> fitBleed()
{
    // s = 30 (w + 1) maps -1..1 onto 0..60, the inverse of polynomial7's w = s / 30 - 1.
    return chebyshevFit<7> (1.0, [] (long double w)
                            { return 0.05L * std::log1p (std::exp (0.0075L * 30.0L * (w + 1.0L) - 10.0L)); });
}

std::array<double, 7> fitDiodeCurrent()
{
    return chebyshevFit<7> (1.0, [] (long double w)
                            {
                                const long double s = 30.0L * (w + 1.0L);
                                return 0.000375L * s - 0.05L * std::log1p (std::exp (0.0075L * s - 10.0L));
                            });
}
// A polynomial is linear in its coefficients, so scaling all eight scales its value. The tail is
// fitted afresh here instead of being copied from tailSegments.
std::array<softplus_detail::Segment, softplus_detail::segmentCount> scaleTail (double gain)
{
    auto segments = fitTail();

    for (auto& g : segments)
        for (auto& c : g.c)
            c *= gain;

    return segments;
}

std::array<softplus_detail::Segment, softplus_detail::diodeSegmentCount> fitDiode()
{
    using namespace softplus_detail;
    std::array<Segment, diodeSegmentCount> segments {};
    constexpr long double perUnit = diodePositionsPerUnit;

    for (int i = 0; i < diodeSegmentCount; ++i)
    {
        // Segment 0 covers h = -40..-39.5 around its centre, -39.75; segment 199 ends at 60.
        const long double centre = diodeLowEnd + ((long double) i + 0.5L) / perUnit;
        const auto c = chebyshevFit<8> (0.5, [&] (long double z)
                                        {
                                            const long double h = centre + z / perUnit;
                                            // The softplus is folded into the fitted function, so
                                            // evaluation goes straight from h to the current.
                                            const long double s = std::log1p (std::exp (h));
                                            return 0.000375L * s - 0.05L * std::log1p (std::exp (0.0075L * s - 10.0L));
                                        });

        for (std::size_t k = 0; k < 8; ++k)
            segments[(std::size_t) i].c[k] = c[k];
    }

    return segments;
}
} // namespace

double diodeCurrentOfArgument (double h) noexcept
{
    using namespace softplus_detail;
    // NaN fails the first comparison and takes the low end.
    const double held = h > diodeLowEnd ? (h < 60.0 ? h : 60.0) : diodeLowEnd;
    // h = 60 would give position 200, one past the last segment. Holding it just below 200 keeps
    // the index at 199, which matters because the table read has no clamp of its own.
    const double p = std::min ((held - diodeLowEnd) * diodePositionsPerUnit, lastPositionBefore<diodeSegmentCount>);
    return diodeCurrentAtPositionPair (splat (p))[0];
}

// A few thousand long-double exponentials at start-up; nothing runs a sidechain before main.
const std::array<softplus_detail::Segment, softplus_detail::segmentCount> softplus_detail::tailSegments = fitTail();
const std::array<double, 7> softplus_detail::bleedCoefficients = fitBleed();
const std::array<double, 7> softplus_detail::diodeCurrentCoefficients = fitDiodeCurrent();
const std::array<softplus_detail::Segment, softplus_detail::segmentCount> softplus_detail::rectifierTailSegments
    = scaleTail (softplus_detail::rectifierToDiodePosition);
const std::array<softplus_detail::Segment, softplus_detail::diodeSegmentCount> softplus_detail::diodeSegments = fitDiode();
} // namespace jx::mu
