#pragma once

#include "shell/dsp/ExactlyEqual.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace jx::kiv
{
/** A control value gliding linearly to its target, advanced in ticks of several steps. */
struct ControlRamp
{
    double current = 0.0;
    double target = 0.0;
    double step = 0.0;
    std::int32_t remaining = 0;

    void jumpTo (double value) noexcept
    {
        current = target = value;
        step = 0.0;
        remaining = 0;
    }

    /** Heads for a new target over `length` steps; the same target keeps the glide as it is. A
        target that is not finite is ignored, and a glide left holding one jumps to the next
        finite target. */
    void retarget (double value, std::int32_t length) noexcept
    {
        if (! std::isfinite (value) || exactlyEqual (value, target))
            return;

        if (! std::isfinite (current))
        {
            jumpTo (value);
            return;
        }

        target = value;
        remaining = std::max (1, length);
        step = (value - current) / remaining;
    }

    /** Advances up to `steps` steps; the last one lands exactly on the target. */
    void advance (std::int32_t steps) noexcept
    {
        const std::int32_t k = std::min (remaining, steps);
        remaining -= k;
        current += k * step;
        if (remaining == 0)
        {
            current = target;
            step = 0.0;
        }
    }
};
} // namespace jx::kiv
