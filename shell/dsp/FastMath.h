#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace jx
{
/** 2^x from the exponent bits of a double and a degree-7 polynomial of the fraction (relative
    error below 1e-8); x is held in -960..960, so the result never overflows or vanishes. */
[[nodiscard]] inline double fastExp2 (double x) noexcept
{
    // Comparisons rather than fmin/fmax, which are library calls without fast-math; NaN takes
    // the lower end.
    x = x > -960.0 ? (x < 960.0 ? x : 960.0) : -960.0;
    const double a = std::floor (x + 0.5);
    const double b = std::bit_cast<double> ((std::uint64_t) ((std::int64_t) a + 1023) << 52);
    const double f = x - a;
    return b * (1.0 + f * (0.6931471805599453 + f * (0.2402265069591007 + f * (0.055504108664821576
               + f * (0.009618129107628477 + f * (0.0013333558146428441 + f * (0.00015403530393381606
               + f * 1.5252733804059838e-05)))))));
}

/** log2 (x) from the exponent bits and an odd series of the mantissa; -996.5 for x below
    1e-300 (zero and negative values too) and for anything not finite, so a broken value never
    reads its exponent field as a number. */
[[nodiscard]] inline double fastLog2 (double x) noexcept
{
    if (! (x >= 1.0e-300 && x <= std::numeric_limits<double>::max()))
        return -996.5;

    const auto bits = std::bit_cast<std::uint64_t> (x);
    int e = (int) ((bits >> 52) & 0x7ff) - 1023;
    double m = std::bit_cast<double> ((bits & 0x000fffffffffffffull) | 0x3ff0000000000000ull);

    if (m > 1.4142135623730951)
    {
        m *= 0.5;
        e += 1;
    }

    const double a = (m - 1.0) / (m + 1.0);
    const double s = a * a;
    return ((((s * 0.1111111111111111 + 0.14285714285714285) * s + 0.2) * s + 0.3333333333333333) * s + 1.0)
               * 2.0 * a * 1.4426950408889634
         + e;
}
} // namespace jx
