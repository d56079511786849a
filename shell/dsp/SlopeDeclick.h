#pragma once

#include <cmath>

namespace jx
{
/**
    Takes the click out of an output that jumps, e.g. when a crossfade between two engine states
    restarts mid-way and the output leaves the mix of both for one of them: at the jump the
    output continues along its last slope, and the difference to the new signal decays away.
    One per channel; tracks every sample it passes so a jump may come at any time.
*/
class SlopeDeclick
{
public:
    /** The per-sample decay of the correction for a time constant in seconds. */
    [[nodiscard]] static double coefficientFor (double sampleRate, double seconds) noexcept
    {
        return std::exp (-1.0 / (sampleRate * seconds));
    }

    /** The output is about to jump to `next`: the correction makes it continue the slope. */
    void jumpTo (double next) noexcept
    {
        if (valid)
            correction = previousOut + previousStep - next;
    }

    /** One sample: the signal with what is left of the correction. */
    [[nodiscard]] double process (double x, double coefficient) noexcept
    {
        const double result = x + correction;
        correction *= coefficient;
        if (std::abs (correction) < 1.0e-30)
            correction = 0.0;   // decayed: keep it off denormals
        if (valid)
            previousStep = result - previousOut;
        else
            valid = true;
        previousOut = result;
        return result;
    }

    /** Forgets the signal (it starts afresh, e.g. after a reset). */
    void clear() noexcept { *this = {}; }

    [[nodiscard]] bool isCorrecting() const noexcept { return std::abs (correction) > 0.0; }

private:
    double previousOut = 0.0;
    double previousStep = 0.0;
    double correction = 0.0;
    bool valid = false;
};
} // namespace jx
