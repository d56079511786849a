#pragma once

#include <algorithm>
#include <cmath>

namespace jx
{
/** What the autogain matches. */
enum class AutogainReference
{
    off,            // no correction
    levelOffset,    // the averaged gain reduction less the input gain ("Drive Comp")
    powerMatch      // the averaged dry input power against the output power ("Match Bypass")
};

/** How fast and how far an autogain (or an engine's own level match) may move; each plug-in
    has its own. The steps every match takes are written here once. */
struct AutogainLaw
{
    double averagingSeconds = 2.5;
    double maxSlewDbPerSecond = 6.0;
    double limitDb = 24.0;
    // The first measured block after a reset takes its target at once; without, the averages
    // start from rest and the correction slews from 0 dB like any other change.
    bool firstBlockTakesTarget = true;

    /** The weight a new measurement over `seconds` gets in the running averages. */
    [[nodiscard]] double averagingWeight (double seconds) const noexcept
    {
        return 1.0 - std::exp (-seconds / averagingSeconds);
    }

    /** The gain in dB that brings the processed power up (or down) to the dry power, held
        within the limit. */
    [[nodiscard]] double powerMatchDb (double dryPower, double processedPower) const noexcept
    {
        return std::clamp (10.0 * std::log10 (dryPower / std::max (processedPower, 1.0e-12)), -limitDb, limitDb);
    }

    /** current moved towards target by no more than the slew allows over `seconds`. */
    [[nodiscard]] double slewed (double current, double target, double seconds) const noexcept
    {
        const double step = maxSlewDbPerSecond * seconds;
        return current + std::clamp (target - current, -step, step);
    }
};

/**
    Block-rate level matching: averages the level offset or the input and output powers with a
    one-pole of the law's time constant, and moves the makeup correction towards the result at no
    more than the law's slew rate; the first measured block after a reset takes its target at once
    unless the law says otherwise. Silent input (mean square 1e-6 or less) freezes the averages,
    not the slew.
*/
class Autogain
{
public:
    explicit Autogain (AutogainLaw lawToUse = {}) noexcept : law (lawToUse) {}

    void setLaw (AutogainLaw newLaw) noexcept { law = newLaw; }

    /** Forgets the averages; the next measured block starts them afresh. */
    void reset() noexcept
    {
        levelOffsetDb = 0.0;
        inputPower = 1.0e-6;
        outputPower = 1.0e-6;
        correctionDb = 0.0;
        fresh = true;
    }

    /** One block: inputPower is the mean square of the dry input, outputPower that of the
        processed block, offsetDb the gain reduction less the input gain. Returns the correction
        in dB (0 when off). */
    double update (AutogainReference reference, double blockSeconds, double newInputPower, double newOutputPower,
                   double offsetDb) noexcept
    {
        if (reference == AutogainReference::off)
        {
            reset();
            return 0.0;
        }

        // A broken block must not poison the averages for the next seconds.
        if (! std::isfinite (newInputPower) || ! std::isfinite (newOutputPower) || ! std::isfinite (offsetDb))
            return correctionDb;

        const double a = law.averagingWeight (blockSeconds);
        bool freshBlock = false;

        if (newInputPower > 1.0e-6)
        {
            if (fresh && law.firstBlockTakesTarget)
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

        const double target = reference == AutogainReference::levelOffset
                                  ? std::clamp (levelOffsetDb, -law.limitDb, law.limitDb)
                                  : law.powerMatchDb (inputPower, outputPower);

        if (freshBlock)
        {
            correctionDb = target;
        }
        else
        {
            correctionDb = law.slewed (correctionDb, target, blockSeconds);
        }

        return correctionDb;
    }

    double getCorrectionDb() const noexcept { return correctionDb; }
    const AutogainLaw& getLaw() const noexcept { return law; }

private:
    AutogainLaw law;
    double levelOffsetDb = 0.0;
    double inputPower = 1.0e-6;
    double outputPower = 1.0e-6;
    double correctionDb = 0.0;
    bool fresh = true;
};
} // namespace jx
