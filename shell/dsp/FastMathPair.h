#pragma once

#include "DoublePair.h"
#include "FastMath.h"

namespace jx
{
/**
    fastExp2, fastLog2 and fastTanh for two lanes at once. Every lane gives the scalar function's
    bits exactly: the same operations in the same order, branches turned into selects, and the
    roundings the scalar forms take from the library done with exact arithmetic.
*/
namespace pairDetail
{
    /** floor (t) for |t| < 2^51: round to an integer by the 1.5 x 2^52 shift, step down if above. */
    [[nodiscard]] inline DoublePair floorSmall (DoublePair t) noexcept
    {
        constexpr double shift = 6755399441055744.0;
        const DoublePair r = (t + shift) - shift;
        return r > t ? r - 1.0 : r;
    }

    /** 2^k for whole numbers k in -1022..1023 held as doubles. */
    [[nodiscard]] inline DoublePair powerOfTwo (DoublePair k) noexcept
    {
        // k + 1023 lands in the low mantissa bits of 2^52 + (k + 1023); shifting left by 52 moves
        // it into the exponent field and the 2^52's own exponent out.
        const DoublePair biased = k + (4503599627370496.0 + 1023.0);
        return (DoublePair) ((PairMask) biased << 52);
    }

    [[nodiscard]] inline bool anyLane (PairMask m) noexcept { return (m[0] | m[1]) != 0; }
} // namespace pairDetail

[[nodiscard]] inline DoublePair fastExp2Pair (DoublePair x) noexcept
{
    x = x > -960.0 ? x : splat (-960.0);
    x = x < 960.0 ? x : splat (960.0);
    const DoublePair a = pairDetail::floorSmall (x + 0.5);
    const DoublePair b = pairDetail::powerOfTwo (a);
    const DoublePair f = x - a;
    return b * (1.0 + f * (0.6931471805599453 + f * (0.2402265069591007 + f * (0.055504108664821576
               + f * (0.009618129107628477 + f * (0.0013333558146428441 + f * (0.00015403530393381606
               + f * 1.5252733804059838e-05)))))));
}

[[nodiscard]] inline DoublePair fastLog2Pair (DoublePair x) noexcept
{
    const auto bits = (PairMask) x;

    // The exponent as a double: 2^52 + field, less 2^52 + 1023, exactly.
    const DoublePair field = (DoublePair) (((bits >> 52) & 0x7ff) | 0x4330000000000000ll);
    DoublePair e = field - (4503599627370496.0 + 1023.0);
    DoublePair m = (DoublePair) ((bits & 0x000fffffffffffffll) | 0x3ff0000000000000ll);

    const PairMask upper = m > 1.4142135623730951;
    m = upper ? m * 0.5 : m;
    e = upper ? e + 1.0 : e;

    const DoublePair a = (m - 1.0) / (m + 1.0);
    const DoublePair s = a * a;
    const DoublePair result = ((((s * 0.1111111111111111 + 0.14285714285714285) * s + 0.2) * s + 0.3333333333333333) * s + 1.0)
                                  * 2.0 * a * 1.4426950408889634
                              + e;
    return x >= 1.0e-300 ? result : splat (-996.5);
}

[[nodiscard]] inline DoublePair fastTanhPair (DoublePair x) noexcept
{
    const DoublePair a = pairAbs (x);

    const DoublePair s = x * x;
    const DoublePair series = x * (1.0 + s * (-1.0 / 3.0 + s * (2.0 / 15.0 + s * (-17.0 / 315.0 + s * (62.0 / 2835.0)))));

    // The exponential form on a magnitude held to 20, where it is used; lanes beyond (and NaN)
    // take +-1 below.
    const DoublePair held = a <= 20.0 ? a : splat (20.0);
    const DoublePair y = 2.0 * 1.4426950408889634 * held;
    const DoublePair whole = pairDetail::floorSmall (y + 0.5);   // y >= 0: truncation is floor
    const DoublePair f = y - whole;
    const DoublePair e = pairDetail::powerOfTwo (whole)
                       * (1.0 + f * (0.6931471805599453 + f * (0.2402265069591007 + f * (0.055504108664821576
                          + f * (0.009618129107628477 + f * (0.0013333558146428441 + f * (0.00015403530393381606
                          + f * 1.5252733804059838e-05)))))));
    const DoublePair closed = pairCopySign ((e - 1.0) / (e + 1.0), x);

    return a < 0.0625 ? series : (a <= 20.0 ? closed : pairCopySign (splat (1.0), x));
}
} // namespace jx
