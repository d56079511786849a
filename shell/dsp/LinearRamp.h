#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace jx
{
/**
    A float that moves in equal steps to each new target, for gains and blends that must not
    jump. It steps exactly as the framework's linear smoothed value does (same arithmetic, same
    rounding), so engines can leave the framework out and still give the same samples.
*/
class LinearRamp
{
public:
    LinearRamp() noexcept = default;
    explicit LinearRamp (float initialValue) noexcept : current (initialValue), target (initialValue) {}

    /** Ramps take floor (seconds x rate) steps from now on; a running ramp jumps to its target. */
    void reset (double sampleRate, double rampSeconds) noexcept
    {
        reset ((int) std::floor (rampSeconds * sampleRate));
    }

    /** Ramps take this many steps from now on (0 or fewer: targets are taken at once). */
    void reset (int numSteps) noexcept
    {
        stepsToTarget = numSteps;
        setCurrentAndTargetValue (target);
    }

    void setCurrentAndTargetValue (float value) noexcept
    {
        target = current = value;
        countdown = 0;
    }

    /** Starts a ramp from the current value; a target within rounding of the old one is ignored,
        and so is one that is not finite. A ramp left holding a non-finite value takes the next
        finite target at once, so a NaN never outlives the value that brought it. */
    void setTargetValue (float value) noexcept
    {
        if (! std::isfinite (value) || nearlyEqual (value, target))
            return;

        if (! std::isfinite (current))
        {
            setCurrentAndTargetValue (value);
            return;
        }

        if (stepsToTarget <= 0)
        {
            setCurrentAndTargetValue (value);
            return;
        }

        target = value;
        countdown = stepsToTarget;
        step = (target - current) / (float) countdown;
    }

    float getNextValue() noexcept
    {
        if (! isSmoothing())
            return target;

        --countdown;

        // The last step lands on the target exactly, whatever the summed steps rounded to.
        if (isSmoothing())
            current += step;
        else
            current = target;

        return current;
    }

    /** The same as numSamples calls of getNextValue, in one multiplication. */
    float skip (int numSamples) noexcept
    {
        if (numSamples >= countdown)
        {
            setCurrentAndTargetValue (target);
            return target;
        }

        current += step * (float) numSamples;
        countdown -= numSamples;
        return current;
    }

    [[nodiscard]] bool isSmoothing() const noexcept { return countdown > 0; }
    [[nodiscard]] float getCurrentValue() const noexcept { return current; }
    [[nodiscard]] float getTargetValue() const noexcept { return target; }

private:
    // Within a float's relative epsilon (or less than the smallest normal apart); values that
    // are not finite only match an equal value (a == b, spelt without -Wfloat-equal noise in
    // every file that includes this).
    static bool nearlyEqual (float a, float b) noexcept
    {
        if (! (std::isfinite (a) && std::isfinite (b)))
            return ! (std::isnan (a) || std::isnan (b) || a < b || b < a);

        const float difference = std::abs (a - b);
        return difference <= std::numeric_limits<float>::min()
            || difference <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
    }

    float current = 0.0f;
    float target = 0.0f;
    float step = 0.0f;
    int countdown = 0;
    int stepsToTarget = 0;
};
} // namespace jx
