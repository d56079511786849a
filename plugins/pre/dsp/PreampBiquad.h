#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>

namespace jx::pre
{
/** One second-order section in transposed direct form II; passes audio through until designed. */
struct PreampBiquad
{
    double sampleRate = 96000.0;
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double s1 = 0.0, s2 = 0.0;

    /** A low- or high-pass at f (held below 0.45 x rate); the states are left alone. */
    void design (double frequency, double q, bool highPass) noexcept
    {
        const double w = std::min (0.45 * sampleRate, frequency) * 2.0 * std::numbers::pi / sampleRate;
        const double cosW = std::cos (w);
        const double alpha = std::sin (w) / (2.0 * q);
        const double a0 = 1.0 + alpha;

        if (highPass)
        {
            b0 = b2 = (1.0 + cosW) / 2.0 / a0;
            b1 = -(1.0 + cosW) / a0;
        }
        else
        {
            b0 = b2 = (1.0 - cosW) / 2.0 / a0;
            b1 = (1.0 - cosW) / a0;
        }

        a1 = -2.0 * cosW / a0;
        a2 = (1.0 - alpha) / a0;
    }

    double process (double x) noexcept
    {
        const double y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

    void reset() noexcept { s1 = s2 = 0.0; }
};
} // namespace jx::pre
