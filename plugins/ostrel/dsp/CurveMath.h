#pragma once

#include <bit>
#include <cstdint>

namespace jx::ostrel
{
/** 10^(dB/20) by a polynomial for 2^f and the exponent bits: the gain path calls it per sample. */
[[nodiscard]] inline double fastDbToGain (double dB) noexcept
{
    double y = dB * 0.16609640474436813;   // log2(10) / 20
    // Also sends NaN to the floor, so no garbage reaches the exponent bits.
    y = y > -960.0 ? (y < 960.0 ? y : 960.0) : -960.0;

    const double whole = (double) (std::int64_t) (y + 0.5 + 1024.0) - 1024.0;   // floor (y + 0.5)
    const double f = y - whole;

    // The Taylor series of 2^f to the 7th power, in pairs (Estrin), so the terms are evaluated
    // side by side rather than one after another: this sits on the gain's feedback path.
    const double f2 = f * f;
    const double f4 = f2 * f2;
    const double p01 = 1.0 + f * 0.6931471805599453;
    const double p23 = 0.2402265069591007 + f * 0.055504108664821576;
    const double p45 = 0.009618129107628477 + f * 0.0013333558146428441;
    const double p67 = 0.00015403530393381606 + f * 0.000015252733804059838;
    const double p = (p01 + f2 * p23) + f4 * (p45 + f2 * p67);

    const auto exponentBits = (std::uint64_t) ((std::int64_t) whole + 1023) << 52;
    return p * std::bit_cast<double> (exponentBits);
}

/** 20 log10 (gain) from the exponent bits and a short odd series for the mantissa; gains are
    floored at 1e-12 (-240 dB). */
[[nodiscard]] inline double fastGainToDb (double gain) noexcept
{
    double x = gain > 1.0e-12 ? gain : 1.0e-12;   // also catches NaN
    x = x < 1.0e300 ? x : 1.0e300;

    const auto bits = std::bit_cast<std::uint64_t> (x);
    int e = (int) ((bits >> 52) & 0x7ff) - 1023;
    double m = std::bit_cast<double> ((bits & 0x000fffffffffffffull) | 0x3ff0000000000000ull);

    if (m > 1.4142135623730951)
    {
        m *= 0.5;
        ++e;
    }

    const double t = (m - 1.0) / (m + 1.0);
    const double t2 = t * t;
    const double t4 = t2 * t2;
    const double series = (1.0 + t2 * (1.0 / 3.0)) + t4 * ((1.0 / 5.0 + t2 * (1.0 / 7.0)) + t4 * (1.0 / 9.0));
    const double log2m = 2.0 * t * series * 1.4426950408889634;
    return (log2m + (double) e) * 6.020599913279624;
}
} // namespace jx::ostrel
