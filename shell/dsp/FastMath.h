#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace jx
{
/** 2^x from the exponent bits of a double and a degree-7 polynomial of the fraction (relative
    error below 1e-8); x is held in -960..960, so the result never overflows or vanishes. */
[[nodiscard]] inline double fastExp2 (double x) noexcept
{
    // As fmin (960, fmax (-960, x)), NaN to -960 included, without the library calls.
    x = x > -960.0 ? x : -960.0;
    x = x < 960.0 ? x : 960.0;
    const double a = std::floor (x + 0.5);
    const double b = std::bit_cast<double> ((std::uint64_t) ((std::int64_t) a + 1023) << 52);
    const double f = x - a;
    return b * (1.0 + f * (0.6931471805599453 + f * (0.2402265069591007 + f * (0.055504108664821576
               + f * (0.009618129107628477 + f * (0.0013333558146428441 + f * (0.00015403530393381606
               + f * 1.5252733804059838e-05)))))));
}

/** log2 (x) from the exponent bits and an odd series of the mantissa; -996.5 for x below
    1e-300 (zero and negative values too). */
[[nodiscard]] inline double fastLog2 (double x) noexcept
{
    if (! (x >= 1.0e-300))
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

/** tanh (x) to 1e-7 relative or better: a series near zero (where the exponential form would
    cancel), the exponential form elsewhere, and +-1 beyond 20. */
[[nodiscard]] inline double fastTanh (double x) noexcept
{
    const double a = std::abs (x);

    if (a < 0.0625)
    {
        const double s = x * x;
        return x * (1.0 + s * (-1.0 / 3.0 + s * (2.0 / 15.0 + s * (-17.0 / 315.0 + s * (62.0 / 2835.0)))));
    }

    if (! (a <= 20.0))
        return std::copysign (1.0, x);

    // e^(2a) as fastExp2 forms it; the argument is known to lie in 0..58, so no clamping and
    // the rounding needs no library call.
    const double y = 2.0 * 1.4426950408889634 * a;
    const auto whole = (std::int64_t) (y + 0.5);
    const double f = y - (double) whole;
    const double e = std::bit_cast<double> ((std::uint64_t) (whole + 1023) << 52)
                   * (1.0 + f * (0.6931471805599453 + f * (0.2402265069591007 + f * (0.055504108664821576
                      + f * (0.009618129107628477 + f * (0.0013333558146428441 + f * (0.00015403530393381606
                      + f * 1.5252733804059838e-05)))))));
    return std::copysign ((e - 1.0) / (e + 1.0), x);
}
} // namespace jx
