#pragma once

#include "shell/dsp/ExpArithmetic.h"

#include <cmath>
#include <cstdint>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace jx
{
/**
    Two doubles processed side by side, e.g. the left and right channel of one sample. Long
    per-sample dependency chains run twice as wide this way (one SSE2 register on x86-64); each
    lane rounds exactly like the scalar code, so results are the same bit for bit. Branches
    become selects: `mask ? a : b` picks per lane.
*/
using DoublePair = double __attribute__ ((vector_size (16)));
using PairMask = std::int64_t __attribute__ ((vector_size (16)));

/** Four doubles side by side, one AVX register in code built for it. A plain build warns about
    the calling convention of functions taking or giving them: use them where every call is
    inlined into AVX code. */
using DoubleQuad = double __attribute__ ((vector_size (32)));
using QuadMask = std::int64_t __attribute__ ((vector_size (32)));

[[nodiscard]] inline DoublePair pairOf (double a, double b) noexcept { return DoublePair { a, b }; }
[[nodiscard]] inline DoublePair splat (double x) noexcept { return DoublePair { x, x }; }

/** Clears the sign bits, as std::abs does (also for -0 and NaN). */
[[nodiscard]] inline DoublePair pairAbs (DoublePair x) noexcept
{
    return (DoublePair) ((PairMask) x & std::numeric_limits<std::int64_t>::max());
}

/** Magnitude of m with the sign bit of s, as std::copysign. */
[[nodiscard]] inline DoublePair pairCopySign (DoublePair m, DoublePair s) noexcept
{
    constexpr auto signBit = std::numeric_limits<std::int64_t>::min();
    return (DoublePair) (((PairMask) m & ~signBit) | ((PairMask) s & signBit));
}

/** std::min (a, b) per lane, including which one wins for NaN. */
[[nodiscard]] inline DoublePair pairMin (DoublePair a, DoublePair b) noexcept { return b < a ? b : a; }

/** std::max (a, b) per lane, including which one wins for NaN. */
[[nodiscard]] inline DoublePair pairMax (DoublePair a, DoublePair b) noexcept { return a < b ? b : a; }

/** a < b ? a : b per lane (NaN in either picks b). On a feedback loop this is one instruction
    with SSE2, where the comparison and select take several. */
[[nodiscard, gnu::always_inline]] inline DoublePair pickLess (DoublePair a, DoublePair b) noexcept
{
#if defined(__SSE2__)
    return _mm_min_pd (a, b);
#else
    return a < b ? a : b;
#endif
}

/** a > b ? a : b per lane (NaN in either picks b). */
[[nodiscard, gnu::always_inline]] inline DoublePair pickGreater (DoublePair a, DoublePair b) noexcept
{
#if defined(__SSE2__)
    return _mm_max_pd (a, b);
#else
    return a > b ? a : b;
#endif
}

[[nodiscard]] inline PairMask pairIsNan (DoublePair x) noexcept { return x != x; }

[[nodiscard]] inline PairMask pairIsFinite (DoublePair x) noexcept
{
    return pairAbs (x) <= splat (std::numeric_limits<double>::max());
}

/** flushDenormal per lane. */
[[nodiscard]] inline DoublePair pairFlushDenormal (DoublePair x) noexcept
{
    return pairAbs (x) < splat (1.0e-30) ? splat (0.0) : x;
}

/** tanhFast per lane of any width (V a vector of doubles, Mask its integer lanes), without its
    branch: both forms are computed and the right one picked. */
template <typename V, typename Mask>
[[nodiscard, gnu::always_inline]] inline V tanhFastLanes (V x) noexcept
{
    constexpr auto signBit = std::numeric_limits<std::int64_t>::min();
    const V magnitude = (V) ((Mask) x & ~signBit);
    const V x2 = x * x;
    const V series = x * (1.0 + x2 * (-1.0 / 3.0 + x2 * (2.0 / 15.0 - x2 * (17.0 / 315.0))));
    const V e = expNonPositive<V, Mask> (-2.0 * magnitude);
    const V ratio = (1.0 - e) / (1.0 + e);
    const V closed = (V) (((Mask) ratio & ~signBit) | ((Mask) x & signBit));
    return magnitude < 1.0e-3 ? series : closed;
}

/** tanhFast per lane of a pair. */
[[nodiscard]] inline DoublePair tanhFastPair (DoublePair x) noexcept
{
    return tanhFastLanes<DoublePair, PairMask> (x);
}
} // namespace jx
