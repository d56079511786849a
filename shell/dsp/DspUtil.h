#pragma once

#include "shell/dsp/ExpArithmetic.h"

#include <cmath>
#include <cstdint>
#include <numbers>

namespace jx
{
/** Zeroes values too small to matter, so decaying states never run on denormals
    (the editor's probes run without the audio thread's flush-to-zero guard). */
[[nodiscard]] inline double flushDenormal (double x) noexcept
{
    return std::abs (x) < 1.0e-30 ? 0.0 : x;
}

/** x when it is a finite number, otherwise the fallback. */
[[nodiscard]] inline double finiteOr (double x, double fallback) noexcept
{
    return std::isfinite (x) ? x : fallback;
}

/** tanh from one exp, within a few 1e-16 of std::tanh (absolute) at a fraction of its cost;
    tiny arguments take the series, where the exp form would lose relative precision. The exp
    is the arithmetic one, so vector forms (tanhFastPair, tanhFastBlock) give the same bits. */
[[nodiscard]] inline double tanhFast (double x) noexcept
{
    const double magnitude = std::abs (x);
    if (magnitude < 1.0e-3)
    {
        const double x2 = x * x;   // next term: 62/2835 x^9, far below double precision here
        return x * (1.0 + x2 * (-1.0 / 3.0 + x2 * (2.0 / 15.0 - x2 * (17.0 / 315.0))));
    }
    const double e = expNonPositive<double, std::uint64_t> (-2.0 * magnitude);   // NaN stays NaN
    return std::copysign ((1.0 - e) / (1.0 + e), x);
}

/** One-pole smoothing coefficient for a time constant in seconds. */
[[nodiscard]] inline double onePoleForTime (double seconds, double rate) noexcept
{
    return 1.0 - std::exp (-1.0 / (seconds * rate));
}

/** One-pole smoothing coefficient for a corner frequency in Hz. */
[[nodiscard]] inline double onePoleForFrequency (double hz, double rate) noexcept
{
    return 1.0 - std::exp (-2.0 * std::numbers::pi * hz / rate);
}
} // namespace jx
