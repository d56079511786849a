/*
 * Computes a makeup correction once a block from slow averages that persist between calls. Blocks
 * with enough input feed the averages, the mode picks which of them sets the target, and the
 * correction then slews towards it within +/-24 dB. Turning the mode off clears everything, so the
 * next start is fresh.
 */
#include "FetAutogain.h"
#include "FetParameters.h"

#include <algorithm>
#include <cmath>

namespace jx
{
void FetAutogain::reset() noexcept
{
    levelOffsetDb = 0.0;
    inputPower = 1.0e-6;
    outputPower = 1.0e-6;
    correctionDb = 0.0;
    fresh = true;
}

double FetAutogain::update (int mode, double blockSeconds, double newInputPower, double newOutputPower,
                            double offsetDb) noexcept
{
    if (mode == autogainMode::off)
    {
        reset();
        return 0.0;
    }

    // A broken block must not poison the averages for the next seconds.
    if (! std::isfinite (newInputPower) || ! std::isfinite (newOutputPower) || ! std::isfinite (offsetDb))
        return correctionDb;

    // Deriving the coefficient from the block's duration keeps the 2.5 s time constant at any
    // block size; a 10 ms block gives about 0.004.
    const double a = 1.0 - std::exp (-blockSeconds / 2.5);
    bool freshBlock = false;

    // Quieter blocks, below about -60 dB mean square, leave the averages alone, so pauses don't
    // drag the match away.
    if (newInputPower > 1.0e-6)
    {
        if (fresh)
        {
            levelOffsetDb = offsetDb;
            inputPower = outputPower = std::max (1.0e-12, newInputPower);
            fresh = false;
            freshBlock = true;
        }

        levelOffsetDb += (offsetDb - levelOffsetDb) * a;
        inputPower += (newInputPower - inputPower) * a;
        outputPower += (newOutputPower - outputPower) * a;
    }

    const double target = std::clamp (mode == autogainMode::driveComp
                                          ? levelOffsetDb
                                          : 10.0 * std::log10 (inputPower / std::max (outputPower, 1.0e-12)),
                                      -limitDb, limitDb);

    // The first measured block jumps to its target; later ones are slewed, by at most 0.06 dB for
    // a 10 ms block.
    if (freshBlock)
    {
        correctionDb = target;
    }
    else
    {
        const double step = maxSlewDbPerSecond * blockSeconds;
        correctionDb += std::clamp (target - correctionDb, -step, step);
    }

    return correctionDb;
}
} // namespace jx
