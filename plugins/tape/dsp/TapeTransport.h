#pragma once

#include "shell/dsp/ExactlyEqual.h"

#include <cstdint>

namespace jx::tape
{
/**
    The motor and spools: the tape speed, which runs up and down with the voicing's time
    constants, and its wow, flutter and scrape noise as a relative speed deviation.
*/
class TapeTransport
{
public:
    void prepare (double sampleRate) noexcept;

    /** Sets the unit's rates and puts the oscillators at their initial phases. */
    void seat (double wowHz, double flutterHz, double wowPhase, double flutterPhase, std::uint32_t noiseSeed) noexcept;

    /** Target and running speed from scratch: current = target when engaged, else 0. */
    void resetSpeed (double target, bool engaged) noexcept;

    /** One sample of the speed servo toward target (0 when disengaged). */
    void stepSpeed (double target, bool engaged, bool portable) noexcept
    {
        if (engaged)
            lastRunning = target;
        else
            target = 0.0;
        targetSpeed = target;
        const double c = portable ? (target > current ? portableUp : portableDown)
                                  : (target > current ? studioUp : studioDown);
        current += (target - current) * c;
        if (exactlyEqual (target, 0.0) && current < 1.0e-7)
            current = 0.0;
    }

    /** Relative speed deviation (held to +-0.025), advancing the oscillators one sample. */
    double wowFlutter (double smoothedFlutter, double nominal, bool portable, bool engaged) noexcept;

    double speed() const noexcept { return current; }
    double target() const noexcept { return targetSpeed; }
    double lastRunningSpeed() const noexcept { return lastRunning; }
    double wowRate() const noexcept { return wowHz; }
    double flutterRate() const noexcept { return flutterHz; }

private:
    double sampleRate = 48000.0;
    double current = 15.0, targetSpeed = 15.0, lastRunning = 15.0;
    double studioUp = 0.0, studioDown = 0.0, portableUp = 0.0, portableDown = 0.0;
    double wowHz = 1.05, flutterHz = 11.7;
    double wowPhase = 0.0, flutterPhase = 0.0;
    std::uint32_t noiseState = 1;
    double noiseA = 0.0, noiseB = 0.0, fast = 0.0, slow = 0.0;
};
} // namespace jx::tape
