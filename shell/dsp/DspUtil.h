#pragma once

#include <cmath>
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
