#pragma once

#include "SpringParts.h"

#include <array>

namespace jx::echo
{
/** What one spring hands back from a step: its two delay lines' next inputs. */
struct SpringOutputs
{
    double first = 0.0, second = 0.0;
};

/**
    One spring of the tank: two coupled, slowly modulated delay lines with damping and a
    feedback gain set from the decay time, around allpass rings that disperse its transients.
    The tank drives the three springs together (their rings run side by side).
*/
class Spring
{
public:
    static constexpr int count = 3;

    void prepare (double sampleRate, int index, std::uint32_t tankSeed);
    void reset() noexcept;

    /** Delay times in seconds, decay time, dispersion coefficients and the inner low-pass and
        damping corners; with `snap` the glides jump to their new targets. */
    void configure (double delay1Seconds, double delay2Seconds, double decaySeconds, double dispersionAB,
                    double dispersionC, double chirpHz, double dampingHz, bool snap) noexcept;

    /** Moves the walk and the tap glides; returns the main tap (the others are kept). */
    double readTaps (double depth) noexcept;

    /** The loop's filters and cross-coupling for this sample (before the last dispersion). */
    SpringOutputs step (double tap, double in, double damping, double crossCoupling, double coupling, double c40) noexcept;

    /** The spring's contribution to the output: its resonance on the half tap plus the short tap. */
    double output (double coupling) noexcept;

    /** Feeds the delay lines; false (and the spring is cleared) when anything was not finite. */
    bool write (SpringOutputs next, double contribution) noexcept;

    AllpassRing ringA, ringB, ringC;

    int stretchK1() const noexcept { return ringA.size(); }
    int stretchK2() const noexcept { return ringC.size(); }

private:
    double rate = 48000.0;
    int index = 0;
    std::uint32_t walkSeed = 1;
    SpringDelay delay1, delay2;
    Smoother length1, half1, length2, short2;
    Smoother gain1, gain2, innerK;
    double halfA = 0.0, halfB = 0.0, tapA = 0.0, tapB = 0.0;   // inner low-passes
    double dampA = 0.0, dampB = 0.0, blockA = 0.0, blockB = 0.0;
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0, z1 = 0.0, z2 = 0.0;
    RandomWalk walk;
    double halfTap = 0.0, shortTap = 0.0, longTap = 0.0;
};
} // namespace jx::echo
