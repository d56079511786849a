#pragma once

#include "shell/dsp/DoublePair.h"
#include "shell/dsp/FastMath.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace jx::pre
{
/** a^b for a >= 0 through the fast base-2 helpers; a below 1e-300 (zero too) counts as 2^-996.5. */
[[nodiscard]] inline double fastPow (double a, double b) noexcept
{
    return fastExp2 (b * fastLog2 (a));
}

/**
    Asymmetric soft clipper: approaches the positive ceiling P from below and the (negative)
    ceiling N from above, as sharply as `knee` says; `even` adds a second harmonic.
*/
[[nodiscard]] inline double softClip (double x, double positive, double negative, double knee, double even) noexcept
{
    const double ceiling = x >= 0.0 ? positive : -negative;
    const double y = x / fastPow (1.0 + fastPow (std::abs (x / ceiling), knee), 1.0 / knee);
    return y + even * y * y;
}

/** Values side by side: a DoublePair or a DoubleQuad. */
template <typename Value>
concept Lanes = ! std::is_same_v<Value, double>;

/** The same double in every lane (a double stays itself). */
template <typename Value>
[[nodiscard, gnu::always_inline]] inline Value uniform (double v) noexcept
{
    if constexpr (std::is_same_v<Value, double>)
        return v;
    else
        return Value {} + v;
}

/** std::abs per lane (the sign bits cleared, also for -0 and NaN). */
template <Lanes Value>
[[nodiscard, gnu::always_inline]] inline Value magnitudeOf (Value x) noexcept
{
    using Mask = decltype (x < x);
    return (Value) ((Mask) x & std::numeric_limits<std::int64_t>::max());
}

[[nodiscard]] inline double magnitudeOf (double x) noexcept { return std::abs (x); }

/** std::copysign per lane. */
template <Lanes Value>
[[nodiscard, gnu::always_inline]] inline Value copySignOf (Value m, Value s) noexcept
{
    using Mask = decltype (m < m);
    constexpr auto signBit = std::numeric_limits<std::int64_t>::min();
    return (Value) (((Mask) m & ~signBit) | ((Mask) s & signBit));
}

/** fastPow per lane; each lane is bit for bit the scalar result. */
template <Lanes Value>
[[nodiscard, gnu::always_inline]] inline Value fastPow (Value a, Value b) noexcept
{
    return fastExp2Lanes (b * fastLog2Lanes (a));
}

/** softClip in two halves (a double or lanes), for loops that take each half over many values
    in turn: first 1 + |x / ceiling|^knee, ... */
template <typename Value>
[[nodiscard, gnu::always_inline]] inline Value softClipLevel (Value x, Value positive, Value negative, Value knee) noexcept
{
    const Value ceiling = x >= 0.0 ? positive : -negative;
    return 1.0 + fastPow (magnitudeOf (x / ceiling), knee);
}

/** ... then x over the knee-th root of that, with the second harmonic. */
template <typename Value>
[[nodiscard, gnu::always_inline]] inline Value softClipFinish (Value x, Value level, Value knee, Value even) noexcept
{
    const Value y = x / fastPow (level, 1.0 / knee);
    return y + even * y * y;
}

/** softClip per lane; each lane is bit for bit the scalar result. */
template <Lanes Value>
[[nodiscard, gnu::always_inline]] inline Value softClip (Value x, Value positive, Value negative, Value knee,
                                                         Value even) noexcept
{
    return softClipFinish (x, softClipLevel (x, positive, negative, knee), knee, even);
}

/** Square roots of a double or of two side by side (each lane exactly rounded, as std::sqrt). */
[[nodiscard]] inline double squareRoot (double x) noexcept { return std::sqrt (x); }

[[nodiscard]] inline DoublePair squareRoot (DoublePair x) noexcept
{
#if defined(__SSE2__)
    return (DoublePair) _mm_sqrt_pd ((__m128d) x);
#else
    return pairOf (std::sqrt (x[0]), std::sqrt (x[1]));
#endif
}

/** A quad's roots as two pairs: the plain instruction set has the pair form, and in AVX code
    the two become one register again. */
template <typename Value>
    requires std::is_same_v<Value, DoubleQuad>   // a template, so plain code never compiles it
[[nodiscard, gnu::always_inline]] inline Value squareRoot (const Value& x) noexcept
{
    const DoublePair low = squareRoot (DoublePair { x[0], x[1] });
    const DoublePair high = squareRoot (DoublePair { x[2], x[3] });
    return __builtin_shufflevector (low, high, 0, 1, 2, 3);
}

/** r^n for a whole n fixed when compiled, by squaring. */
template <int n, typename Value>
[[nodiscard, gnu::always_inline]] inline Value wholePower (Value r) noexcept
{
    static_assert (n >= 1);

    if constexpr (n == 1)
    {
        return r;
    }
    else if constexpr (n % 2 == 0)
    {
        const Value half = wholePower<n / 2> (r);
        return half * half;
    }
    else
    {
        return wholePower<n - 1> (r) * r;
    }
}

/**
    softClip for a knee fixed at twiceKnee / 2, on a double or a DoublePair. The power of the
    level takes products (and a square root for a half knee), and the knees 2 and 4 take their
    root by square roots, in place of the fast logarithm and exponential: within 2e-8 of the
    exact law, like softClip, for a fraction of the arithmetic. Levels beyond 10^15 times the
    ceiling (where the power would overflow) give the ceiling.
*/
template <int twiceKnee, typename Value>
[[nodiscard, gnu::always_inline]] inline Value softClipFixed (Value x, Value positive, Value negative, Value even) noexcept
{
    static_assert (twiceKnee >= 2);
    constexpr double largest = 1.0e15;

    const Value ceiling = x >= 0.0 ? positive : -negative;
    const Value r = magnitudeOf (x / ceiling);
    const Value held = r < largest ? r : uniform<Value> (largest);

    Value p = wholePower<twiceKnee / 2> (held);

    if constexpr (twiceKnee % 2 == 1)
        p = p * squareRoot (held);

    Value root;

    if constexpr (twiceKnee == 4)
        root = squareRoot (1.0 + p);
    else if constexpr (twiceKnee == 8)
        root = squareRoot (squareRoot (1.0 + p));
    else
        root = fastPow (1.0 + p, uniform<Value> (2.0 / twiceKnee));

    Value y;

    if constexpr (std::is_same_v<Value, double>)
        y = r < largest ? x / root : std::copysign (ceiling, x);
    else
        y = r < largest ? x / root : copySignOf (ceiling, x);

    return y + even * y * y;
}

/** A one-pole glide towards a target; "snap" lands on it at once. */
struct PreampSmoother
{
    double coefficient = 1.0;
    double current = 0.0;
    double target = 0.0;

    double next() noexcept
    {
        current += (target - current) * coefficient;
        return current;
    }

    void snap() noexcept { current = target; }
};

/** A unit's component scatter: operating level, stage headroom, transformer drive and input
    bandwidth factors. Unit 1 is the reference (all 1); the same unit always gives the same. */
[[nodiscard]] constexpr std::array<double, 4> unitTolerances (int unit) noexcept
{
    if (unit == 1)
        return { 1.0, 1.0, 1.0, 1.0 };

    constexpr double spread[4] = { 0.12, 0.10, 0.10, 0.08 };
    std::array<double, 4> factors {};
    auto s = (std::uint32_t) unit * 93762557u + 1013904223u;

    for (size_t k = 0; k < 4; ++k)
    {
        if (k > 0)
            s = s * 1664525u + 1013904223u;

        const double q = (double) (s >> 8) * (1.0 / 8388608.0) - 1.0;
        factors[k] = 1.0 + spread[k] * q;
    }

    return factors;
}
} // namespace jx::pre
