/*
 * Turns random numbers into a per-sample gain that stays at 1 between short dips. next() counts
 * down to a dip, plays it, then has schedule() draw the following gap.
 */
#include "DropoutGenerator.h"

#include "TapeRandom.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace jx::tape
{
void DropoutGenerator::restart() noexcept
{
    active = false;
    position = length = 0;
    currentReduction = 0.0;
    schedule (eventsPerSecond);
}

void DropoutGenerator::schedule (double eventsPerSecond_) noexcept
{
    if (eventsPerSecond_ <= 0.0)
    {
        // A parked value: at rate 0 next() returns before it touches the countdown.
        countdown = std::numeric_limits<std::int32_t>::max();
        return;
    }
    const double u = nextUniform (state);
    const double samples = ((u / 2.0 + 0.5) * 1.1 + 0.45) / eventsPerSecond_ * sampleRate;
    // Capped before the cast, since a tiny rate could exceed 32 bits; at least one sample.
    countdown = (std::int32_t) std::max (1.0, std::trunc (std::min (samples, 2.0e9)));
}

void DropoutGenerator::setRate (double x) noexcept
{
    x = std::clamp (std::isfinite (x) ? x : 0.0, 0.0, 4.0);
    if (std::abs (x - eventsPerSecond) > 1.0e-9)
    {
        eventsPerSecond = x;
        // A dip under way plays out; its end schedules with the new rate.
        if (! active)
            schedule (eventsPerSecond);
    }
}

double DropoutGenerator::next() noexcept
{
    if (! active)
    {
        currentReduction = 0.0;
        if (eventsPerSecond <= 0.0)
            return 1.0;
        if (--countdown > 0)
            return 1.0;
        const double u1 = nextUniform (state);
        const double u2 = nextUniform (state);
        active = true;
        position = 0;
        length = (std::int32_t) std::max (8.0, std::trunc (((u1 / 2.0 + 0.5) * 0.026 + 0.004) * sampleRate));
        depth = (u2 / 2.0 + 0.5) * 0.68 + 0.12;
    }
    // Zero at position 0 and length - 1, so the gain starts and ends at 1.
    const double v = std::sin (std::numbers::pi * position / std::max (length - 1, 1));
    ++position;
    currentReduction = depth * v * v;
    if (position >= length)
    {
        active = false;
        schedule (eventsPerSecond);
    }
    return 1.0 - currentReduction;
}
} // namespace jx::tape
