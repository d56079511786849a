#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace jx
{
/** How a ramp moves: in equal steps, or by equal factors (for gains that should glide evenly in
    decibels; neither end may be 0). */
enum class RampLaw
{
    linear,
    multiplicative
};

/**
    A value that moves to each new target over a set number of steps, for gains and blends that
    must not jump. It steps exactly as the framework's smoothed value of the same type and law
    does (same arithmetic, same rounding), so engines can leave the framework out and still give
    the same samples. LinearRamp (float, equal steps) is the usual one.
*/
template <typename Value, RampLaw law = RampLaw::linear>
class BasicRamp
{
public:
    BasicRamp() noexcept = default;
    explicit BasicRamp (Value initialValue) noexcept : current (initialValue), target (initialValue) {}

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

    /** reset (sampleRate, rampSeconds), standing at value with no ramp running. */
    void resetTo (double sampleRate, double rampSeconds, Value value) noexcept
    {
        reset (sampleRate, rampSeconds);
        setCurrentAndTargetValue (value);
    }

    void setCurrentAndTargetValue (Value value) noexcept
    {
        target = current = value;
        countdown = 0;
    }

    /** Starts a ramp from the current value; a target within rounding of the old one is ignored,
        and so is one that is not finite. A ramp left holding a non-finite value takes the next
        finite target at once, so a NaN never outlives the value that brought it. */
    void setTargetValue (Value value) noexcept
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

        if constexpr (law == RampLaw::linear)
            step = (target - current) / (Value) countdown;
        else
            step = std::exp ((std::log (std::abs (target)) - std::log (std::abs (current))) / (Value) countdown);
    }

    Value getNextValue() noexcept
    {
        if (! isSmoothing())
            return target;

        --countdown;

        // The last step lands on the target exactly, whatever the summed steps rounded to.
        if (! isSmoothing())
            current = target;
        else if constexpr (law == RampLaw::linear)
            current += step;
        else
            current *= step;

        return current;
    }

    /** The same as numSamples calls of getNextValue, in one step. */
    Value skip (int numSamples) noexcept
    {
        if (numSamples >= countdown)
        {
            setCurrentAndTargetValue (target);
            return target;
        }

        if constexpr (law == RampLaw::linear)
            current += step * (Value) numSamples;
        else
            current *= (Value) std::pow (step, numSamples);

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

    // A multiplicative ramp starts at 1, as it can never reach 0.
    static constexpr Value rest = law == RampLaw::linear ? Value (0) : Value (1);

    Value current = rest;
    Value target = rest;
    Value step = 0;
    int countdown = 0;
    int stepsToTarget = 0;
};

template <typename Value>
using BasicLinearRamp = BasicRamp<Value, RampLaw::linear>;

using LinearRamp = BasicLinearRamp<float>;
using MultiplicativeRamp = BasicRamp<float, RampLaw::multiplicative>;
} // namespace jx
