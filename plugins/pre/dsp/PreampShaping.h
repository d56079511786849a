#pragma once

#include "shell/dsp/DoublePair.h"
#include "shell/dsp/FastMath.h"

#include <array>
#include <cmath>
#include <cstdint>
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

/** fastPow on two values side by side; each lane is bit for bit the scalar result. */
[[nodiscard]] inline DoublePair fastPow (DoublePair a, DoublePair b) noexcept
{
    return fastExp2Pair (b * fastLog2Pair (a));
}

/** softClip on two values side by side; each lane is bit for bit the scalar result. */
[[nodiscard]] inline DoublePair softClip (DoublePair x, DoublePair positive, DoublePair negative, DoublePair knee,
                                          DoublePair even) noexcept
{
    const DoublePair ceiling = x >= 0.0 ? positive : -negative;
    const DoublePair y = x / fastPow (1.0 + fastPow (pairAbs (x / ceiling), knee), 1.0 / knee);
    return y + even * y * y;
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

/** r^n for a whole n fixed when compiled, by squaring. */
template <int n, typename Value>
[[nodiscard]] inline Value wholePower (Value r) noexcept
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
[[nodiscard]] inline Value softClipFixed (Value x, Value positive, Value negative, Value even) noexcept
{
    static_assert (twiceKnee >= 2);
    constexpr double largest = 1.0e15;

    const Value ceiling = x >= 0.0 ? positive : -negative;
    Value r, held;

    if constexpr (std::is_same_v<Value, double>)
    {
        r = std::abs (x / ceiling);
        held = r < largest ? r : largest;
    }
    else
    {
        r = pairAbs (x / ceiling);
        held = r < largest ? r : splat (largest);
    }

    Value p = wholePower<twiceKnee / 2> (held);

    if constexpr (twiceKnee % 2 == 1)
        p = p * squareRoot (held);

    Value root;

    if constexpr (twiceKnee == 4)
        root = squareRoot (1.0 + p);
    else if constexpr (twiceKnee == 8)
        root = squareRoot (squareRoot (1.0 + p));
    else if constexpr (std::is_same_v<Value, double>)
        root = fastPow (1.0 + p, 2.0 / twiceKnee);
    else
        root = fastPow (1.0 + p, splat (2.0 / twiceKnee));

    Value y;

    if constexpr (std::is_same_v<Value, double>)
        y = r < largest ? x / root : std::copysign (ceiling, x);
    else
        y = r < largest ? x / root : pairCopySign (ceiling, x);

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
