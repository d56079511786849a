#pragma once

#include <cstdint>
#include <cstring>

namespace jx
{
/**
    e^x for x <= 0 from additions and multiplications alone (no library call), for doubles and
    for vectors of doubles alike: each lane rounds exactly as the scalar form does, so a block
    computed with vectors gives the same bits as the sample-by-sample code. Within 2 ulp of
    std::exp; below -700 the result is e^-700 (about 1e-304), and NaN stays NaN.

    T is double or a vector of doubles; Bits the same-sized 64-bit integer type.
*/
template <typename T, typename Bits>
[[gnu::always_inline]] inline T expNonPositive (T x) noexcept
{
    constexpr double log2e = 1.4426950408889634;
    constexpr double ln2High = 6.93147180369123816490e-01;   // n × ln2High is exact for |n| < 2^11
    constexpr double ln2Low = 1.90821492927058770002e-10;
    constexpr double roundingBias = 6755399441055744.0;      // 1.5 × 2^52: adding it rounds to an integer
    constexpr std::int64_t biasBits = 0x4338000000000000;

    const T lowest = T {} - 700.0;
    x = x < -700.0 ? lowest : x;

    // x = n ln2 + r with |r| <= ln2 / 2, then e^r from its Taylor series to r^13 (the next term
    // is below 1e-17 of the result), summed in a tree rather than one long chain (Estrin), so
    // that the exp's latency hides behind the work around it.
    const T biased = x * log2e + roundingBias;
    const T n = biased - roundingBias;
    const T r = (x - n * ln2High) - n * ln2Low;

    const T r2 = r * r;
    const T r4 = r2 * r2;
    const T r8 = r4 * r4;
    const T q0 = 1.0 + r;
    const T q1 = (1.0 / 2.0) + r * (1.0 / 6.0);
    const T q2 = (1.0 / 24.0) + r * (1.0 / 120.0);
    const T q3 = (1.0 / 720.0) + r * (1.0 / 5040.0);
    const T q4 = (1.0 / 40320.0) + r * (1.0 / 362880.0);
    const T q5 = (1.0 / 3628800.0) + r * (1.0 / 39916800.0);
    const T q6 = (1.0 / 479001600.0) + r * (1.0 / 6227020800.0);
    const T low = (q0 + q1 * r2) + (q2 + q3 * r2) * r4;
    const T high = (q4 + q5 * r2) + q6 * r4;
    const T p = low + high * r8;

    // 2^n straight into the exponent bits (n >= -1010 here, so the scale stays normal).
    Bits bits;
    std::memcpy (&bits, &biased, sizeof (Bits));
    const Bits scaleBits = (bits - biasBits + 1023) << 52;
    T scale;
    std::memcpy (&scale, &scaleBits, sizeof (T));
    return p * scale;
}

/**
    log(1 + x) for 0 <= x <= 1 from additions, multiplications and one division (no library
    call), for doubles and vectors of doubles alike: 2 atanh (s) with s = x / (2 + x) <= 1/3, from
    its series to s^39 (the next term is below 1e-19 of the result), summed in a tree. Within
    4 ulp of std::log1p (the rounding of 2 + x and of the division carries into the result). With expNonPositive it gives softplus and log cosh without the library.
*/
template <typename T>
[[gnu::always_inline]] inline T log1pOfUnit (T x) noexcept
{
    const T s = x / (2.0 + x);
    const T z = s * s;
    const T z2 = z * z;
    const T z4 = z2 * z2;
    const T z8 = z4 * z4;
    const T z16 = z8 * z8;
    const T q0 = 1.0 + z * (1.0 / 3.0);
    const T q1 = (1.0 / 5.0) + z * (1.0 / 7.0);
    const T q2 = (1.0 / 9.0) + z * (1.0 / 11.0);
    const T q3 = (1.0 / 13.0) + z * (1.0 / 15.0);
    const T q4 = (1.0 / 17.0) + z * (1.0 / 19.0);
    const T q5 = (1.0 / 21.0) + z * (1.0 / 23.0);
    const T q6 = (1.0 / 25.0) + z * (1.0 / 27.0);
    const T q7 = (1.0 / 29.0) + z * (1.0 / 31.0);
    const T q8 = (1.0 / 33.0) + z * (1.0 / 35.0);
    const T q9 = (1.0 / 37.0) + z * (1.0 / 39.0);
    const T low = ((q0 + q1 * z2) + (q2 + q3 * z2) * z4) + ((q4 + q5 * z2) + (q6 + q7 * z2) * z4) * z8;
    const T series = low + (q8 + q9 * z2) * z16;
    return 2.0 * s * series;
}
} // namespace jx
