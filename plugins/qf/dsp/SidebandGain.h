#pragma once

#include <algorithm>
#include <cmath>

namespace jx::qf
{
/** The Mix control's law: linear in dB from -34 dB just above 0 to -6 dB at full, and exactly
    silent at 0. */
[[nodiscard]] inline double sidebandGain (double mix) noexcept
{
    const double m = std::clamp (mix, 0.0, 1.0);   // NaN compares false and stays: caught below

    if (! (m > 0.0))
        return 0.0;

    return std::pow (10.0, (-6.0 - 28.0 * (1.0 - m)) / 20.0);
}
} // namespace jx::qf
