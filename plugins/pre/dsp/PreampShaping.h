#pragma once

#include "shell/dsp/DoublePair.h"
#include "shell/dsp/FastMath.h"

#include <array>
#include <cmath>
#include <cstdint>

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
