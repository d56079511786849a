#pragma once

#include "shell/dsp/DoublePair.h"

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
    // floor (x + 0.5) without the library call (|x| <= 960 fits an integer exactly).
    const double t = x + 0.5;
    double a = (double) (std::int64_t) t;
    if (a > t)
        a -= 1.0;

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

namespace fast_math_detail
{
// 1.5 x 2^52: adding it rounds a double below 2^51 to an integer held in the low mantissa bits.
// SSE2 has no conversion between packed doubles and 64-bit integers; this does it exactly.
inline constexpr double roundingMagic = 6755399441055744.0;
inline constexpr std::int64_t roundingMagicBits = 0x4338000000000000ll;
using PairBits = std::uint64_t __attribute__ ((vector_size (16)));
} // namespace fast_math_detail

/** fastExp2 on a vector of doubles (a GCC vector type: two, four...); each lane is bit for bit
    the scalar result. */
template <typename Wide>
[[nodiscard, gnu::always_inline]] inline Wide fastExp2Lanes (Wide x) noexcept
{
    using namespace fast_math_detail;
    using Mask = decltype (x < x);
    const Wide zero {};

    x = x > -960.0 ? (x < 960.0 ? x : zero + 960.0) : zero - 960.0;
    const Wide t = x + 0.5;
    Wide a = (t + roundingMagic) - roundingMagic;   // nearest integer
    a = a > t ? a - 1.0 : a;                       // floor
    const Mask whole = (Mask) (a + roundingMagic) - roundingMagicBits;

    const Wide b = (Wide) ((whole + 1023) << 52);
    const Wide f = x - a;
    return b * (1.0 + f * (0.6931471805599453 + f * (0.2402265069591007 + f * (0.055504108664821576
               + f * (0.009618129107628477 + f * (0.0013333558146428441 + f * (0.00015403530393381606
               + f * 1.5252733804059838e-05)))))));
}

/** fastLog2 on a vector of doubles (a GCC vector type); each lane is bit for bit the scalar result. */
template <typename Wide>
[[nodiscard, gnu::always_inline]] inline Wide fastLog2Lanes (Wide x) noexcept
{
    using namespace fast_math_detail;
    using Mask = decltype (x < x);
    const Wide zero {};

    using Bits [[gnu::vector_size (sizeof (Wide))]] = std::uint64_t;   // shifts in zeros

    const Mask valid = (x >= 1.0e-300) & (x <= std::numeric_limits<double>::max());
    const Bits bits = (Bits) x;
    const Mask exponent = (Mask) ((bits >> 52) & 0x7ff) - 1023;
    Wide e = (Wide) (exponent + roundingMagicBits) - roundingMagic;
    Wide m = (Wide) ((bits & 0x000fffffffffffffull) | 0x3ff0000000000000ull);

    const Mask high = m > 1.4142135623730951;
    m = high ? m * 0.5 : m;
    e = high ? e + 1.0 : e;

    const Wide a = (m - 1.0) / (m + 1.0);
    const Wide s = a * a;
    const Wide result = ((((s * 0.1111111111111111 + 0.14285714285714285) * s + 0.2) * s + 0.3333333333333333) * s + 1.0)
                            * 2.0 * a * 1.4426950408889634
                      + e;
    return valid ? result : zero - 996.5;
}

namespace fast_math_detail
{
// 2^(i / 64) for the 64 steps of one octave.
struct Exp2Steps
{
    static constexpr int count = 64;
    double power[count];
};
extern const Exp2Steps exp2Steps;
} // namespace fast_math_detail

/** fastExp2 for a feedback chain, where latency rather than throughput counts: the nearest
    64th of an octave from a table, then a short series for the rest. Within 1e-10 relative of
    2^x but not fastExp2's bits; x is held in -960..960 like there. Works on a vector of any
    width, one lane (OneLane) included, so one channel and a lane of a pair agree bit for bit. */
template <typename Wide>
[[nodiscard, gnu::always_inline]] inline Wide fastExp2ShortChain (Wide x) noexcept
{
    using namespace fast_math_detail;
    using Mask = decltype (x < x);
    const Wide zero {};
    constexpr int lanes = (int) (sizeof (Wide) / sizeof (double));

    x = x > -960.0 ? (x < 960.0 ? x : zero + 960.0) : zero - 960.0;
    const Wide steps = x * (double) Exp2Steps::count;
    const Wide shifted = steps + roundingMagic;                     // nearest step in the low bits
    const Wide r = (steps - (shifted - roundingMagic)) * (1.0 / Exp2Steps::count);   // |r| <= 1/128
    const Mask n = (Mask) shifted - roundingMagicBits;
    const Mask octave = n >> 6;                                     // floor: n is signed
    const Mask step = n & (Exp2Steps::count - 1);

    Wide power {};
    for (int i = 0; i < lanes; ++i)
        power[i] = exp2Steps.power[step[i]];
    const Wide scale = (Wide) ((Mask) power + (octave << 52));

    const Wide r2 = r * r;
    const Wide series = (1.0 + r * 0.6931471805599453) + r2 * (0.2402265069591007 + r * 0.055504108664821576);
    return scale * series;
}

namespace fast_math_detail
{
// log2 about the centres of 128 equal steps of the mantissa (1..2), and the centres' reciprocals.
struct Log2Steps
{
    static constexpr int count = 128;
    double inverseCentre[count];
    double log2Centre[count];
};
extern const Log2Steps log2Steps;
} // namespace fast_math_detail

/** fastLog2 for a feedback chain: the mantissa's nearest step from a table, then a short series
    about it (no division). Within 1e-9 of log2; -996.5 for the same inputs as fastLog2. */
template <typename Wide>
[[nodiscard, gnu::always_inline]] inline Wide fastLog2ShortChain (Wide x) noexcept
{
    using namespace fast_math_detail;
    using Mask = decltype (x < x);
    const Wide zero {};
    constexpr int lanes = (int) (sizeof (Wide) / sizeof (double));

    using Bits [[gnu::vector_size (sizeof (Wide))]] = std::uint64_t;   // shifts in zeros

    const Mask valid = (x >= 1.0e-300) & (x <= std::numeric_limits<double>::max());
    const Bits bits = (Bits) x;
    const Mask exponent = (Mask) ((bits >> 52) & 0x7ff) - 1023;
    const Wide e = (Wide) (exponent + roundingMagicBits) - roundingMagic;
    const Wide m = (Wide) ((bits & 0x000fffffffffffffull) | 0x3ff0000000000000ull);
    const Mask step = (Mask) ((bits >> 45) & (Log2Steps::count - 1));

    Wide inverse {}, log2Centre {};
    for (int i = 0; i < lanes; ++i)
    {
        inverse[i] = log2Steps.inverseCentre[step[i]];
        log2Centre[i] = log2Steps.log2Centre[step[i]];
    }

    // |r| <= 2^-8, so the series' first dropped term stays below 1e-10.
    const Wide r = m * inverse - 1.0;
    const Wide r2 = r * r;
    const Wide series = r * 1.4426950408889634 + r2 * (-0.7213475204444817 + r * 0.48089834696298783);
    const Wide result = (e + log2Centre) + series;
    return valid ? result : zero - 996.5;
}

/** One lane of the short-chain functions, for the single-channel path. */
using OneLane = double __attribute__ ((vector_size (8)));

/** fastExp2 on two values side by side; each lane is bit for bit the scalar result. */
[[nodiscard]] inline DoublePair fastExp2Pair (DoublePair x) noexcept
{
    return fastExp2Lanes (x);
}

/** fastLog2 on two values side by side; each lane is bit for bit the scalar result. */
[[nodiscard]] inline DoublePair fastLog2Pair (DoublePair x) noexcept
{
    return fastLog2Lanes (x);
}

/** fastTanh on a vector of doubles (a GCC vector type: two, four...); each lane is bit for bit
    the scalar result. */
template <typename Wide>
[[nodiscard, gnu::always_inline]] inline Wide fastTanhLanes (Wide x) noexcept
{
    using namespace fast_math_detail;
    using Mask = decltype (x < x);
    constexpr auto signBit = std::numeric_limits<std::int64_t>::min();
    const Wide zero {};

    const Wide a = (Wide) ((Mask) x & ~signBit);
    const Wide s = x * x;
    const Wide series = x * (1.0 + s * (-1.0 / 3.0 + s * (2.0 / 15.0 + s * (-17.0 / 315.0 + s * (62.0 / 2835.0)))));

    // The exponential form on a magnitude held to 20, where it is used; lanes beyond (and NaN)
    // take +-1 below.
    const Wide held = a <= 20.0 ? a : zero + 20.0;
    const Wide y = 2.0 * 1.4426950408889634 * held;
    const Wide t = y + 0.5;
    Wide whole = (t + roundingMagic) - roundingMagic;   // nearest integer
    whole = whole > t ? whole - 1.0 : whole;            // floor, which is truncation here
    const Mask wholeBits = (Mask) (whole + roundingMagic) - roundingMagicBits;

    const Wide f = y - whole;
    const Wide e = (Wide) ((wholeBits + 1023) << 52)
                 * (1.0 + f * (0.6931471805599453 + f * (0.2402265069591007 + f * (0.055504108664821576
                    + f * (0.009618129107628477 + f * (0.0013333558146428441 + f * (0.00015403530393381606
                    + f * 1.5252733804059838e-05)))))));
    const Mask sign = (Mask) x & signBit;
    const Wide closed = (Wide) (((Mask) ((e - 1.0) / (e + 1.0)) & ~signBit) | sign);
    const Wide unit = (Wide) (((Mask) (zero + 1.0) & ~signBit) | sign);

    return a < 0.0625 ? series : (a <= 20.0 ? closed : unit);
}

/** fastTanh on two values side by side; each lane is bit for bit the scalar result. */
[[nodiscard]] inline DoublePair fastTanhPair (DoublePair x) noexcept
{
    return fastTanhLanes (x);
}
} // namespace jx
