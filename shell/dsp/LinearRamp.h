#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace jx
{
/**
    A value that moves in equal steps to each new target, for gains and blends that must not
    jump. It steps exactly as the framework's linear smoothed value of the same type does (same
    arithmetic, same rounding), so engines can leave the framework out and still give the same
    samples. LinearRamp (float) is the usual one.
*/
template <typename Value>
class BasicLinearRamp
{
public:
    BasicLinearRamp() noexcept = default;
    explicit BasicLinearRamp (Value initialValue) noexcept : current (initialValue), target (initialValue) {}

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

    void setCurrentAndTargetValue (Value value) noexcept
    {
        target = current = value;
        countdown = 0;
    }

    /** Starts a ramp from the current value; a target within rounding of the old one is ignored. */
    void setTargetValue (Value value) noexcept
    {
        if (nearlyEqual (value, target))
            return;

        if (stepsToTarget <= 0)
        {
            setCurrentAndTargetValue (value);
            return;
        }

        target = value;
        countdown = stepsToTarget;
        step = (target - current) / (Value) countdown;
    }

    Value getNextValue() noexcept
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
    Value skip (int numSamples) noexcept
    {
        if (numSamples >= countdown)
        {
            setCurrentAndTargetValue (target);
            return target;
        }

        current += step * (Value) numSamples;
        countdown -= numSamples;
        return current;
    }

    [[nodiscard]] bool isSmoothing() const noexcept { return countdown > 0; }
    [[nodiscard]] Value getCurrentValue() const noexcept { return current; }
    [[nodiscard]] Value getTargetValue() const noexcept { return target; }

private:
    // Within the type's relative epsilon (or less than the smallest normal apart); values that
    // are not finite only match an equal value (a == b, spelt without -Wfloat-equal noise in
    // every file that includes this).
    static bool nearlyEqual (Value a, Value b) noexcept
    {
        if (! (std::isfinite (a) && std::isfinite (b)))
            return ! (std::isnan (a) || std::isnan (b) || a < b || b < a);

        const Value difference = std::abs (a - b);
        return difference <= std::numeric_limits<Value>::min()
            || difference <= std::numeric_limits<Value>::epsilon() * std::max (std::abs (a), std::abs (b));
    }

    Value current = 0;
    Value target = 0;
    Value step = 0;
    int countdown = 0;
    int stepsToTarget = 0;
};

using LinearRamp = BasicLinearRamp<float>;
} // namespace jx
