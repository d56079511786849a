/*
 * Turns bump, gap-loss and tilt settings into filter coefficients for the head's per-sample loop.
 * It writes coefficients alone and keeps the filter states, so the owner can retune it mid-signal
 * without a restart; clear does the reverse.
 */
#include "ReplayHead.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace jx::tape
{
void ReplayHead::configure (double bumpHz, double bumpDb, double gapHz, double tiltDb) noexcept
{
    constexpr double pi = std::numbers::pi;
    const double r = sampleRate;
    {
        const double w = 2.0 * pi * std::clamp (bumpHz, 5.0, 0.45 * r) / r;
        // The peak's gain at its centre is a squared, hence 40 and not 20: 6 dB gives a of 1.41
        // and a gain of 2.
        const double a = std::pow (10.0, bumpDb / 40.0);
        const double al = std::sin (w) / 1.44;   // Q 0.72
        const double n = 1.0 + al / a;
        bump.b0 = (1.0 + al * a) / n;
        bump.b1 = bump.a1 = -2.0 * std::cos (w) / n;
        bump.b2 = (1.0 - al * a) / n;
        bump.a2 = (1.0 - al / a) / n;
    }
    {
        const double w = 2.0 * pi * std::clamp (gapHz, 5.0, 0.48 * r) / r;
        const double al = std::sin (w) / 1.41421356;
        const double cw = std::cos (w);
        gap.b0 = gap.b2 = (1.0 - cw) / 2.0 / (1.0 + al);
        gap.b1 = (1.0 - cw) / (1.0 + al);
        gap.a1 = -2.0 * cw / (1.0 + al);
        gap.a2 = (1.0 - al) / (1.0 + al);
    }
    split = 1.0 - std::exp (-2.0 * pi * std::min (0.49 * r, 1200.0) / r);
    highGain = std::pow (10.0, tiltDb / 20.0);
}

void ReplayHead::clear() noexcept
{
    bump.s1 = bump.s2 = gap.s1 = gap.s2 = 0.0;
    low = p1 = p2 = 0.0;
}
} // namespace jx::tape
