#pragma once

#include "DispersionChains.h"
#include "SpringParts.h"

#include <algorithm>
#include <array>
#include <numbers>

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
    /** The same on the AVX2 path, the four taps side by side (DispersionLanes.h). */
    JX_ECHO_LANES_TARGET double readTapsInLanes (double depth) noexcept;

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
    // The four taps: delay 1's length and half, delay 2's length and short tap. Their glides run
    // side by side (one coefficient), each swings by its share of the walk.
    enum { mainTap, halfTap, longTap, shortTap, tapCount };
    static constexpr double tapSwing[tapCount] { 1.0, 0.5, 0.73, 0.365 };
    double tapPosition[tapCount] {}, tapTarget[tapCount] {}, tapCoefficient = 1.0;
    double reading[tapCount] {};   // this sample's readings; step low-passes the half one in place
    Smoother gain1, gain2, innerK;
    double halfA = 0.0, halfB = 0.0, tapA = 0.0, tapB = 0.0;   // inner low-passes
    double dampA = 0.0, dampB = 0.0, blockA = 0.0, blockB = 0.0;
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0, z1 = 0.0, z2 = 0.0;
    RandomWalk walk;
    static constexpr std::array<double, count> polarity { -1.0, 1.0, -1.0 };
    static constexpr std::array<double, count> shortTapGain { 1.0, 0.891250938, 0.794328235 };   // 0, -1, -2 dB
};

//==============================================================================
// The per-sample steps, defined here so the tank's loop over its springs can inline them.
inline double Spring::readTaps (double depth) noexcept
{
    const double mu = walk.step() * depth;
    for (int k = 0; k < tapCount; ++k)
        tapPosition[k] += (tapTarget[k] - tapPosition[k]) * tapCoefficient;
    reading[mainTap] = delay1.read (tapPosition[mainTap] + mu);
    reading[halfTap] = delay1.read (tapPosition[halfTap] + 0.5 * mu);
    reading[longTap] = delay2.read (tapPosition[longTap] + 0.73 * mu);
    reading[shortTap] = delay2.read (tapPosition[shortTap] + 0.365 * mu);
    return reading[mainTap];
}

inline SpringOutputs Spring::step (double tap, double in, double damping, double crossCoupling, double coupling, double c40) noexcept
{
    const double g = innerK.step();
    halfA += (reading[halfTap] - halfA) * g;
    halfB += (halfA - halfB) * g;
    reading[halfTap] = halfB;
    tapA += (tap - tapA) * g;
    tapB += (tapA - tapB) * g;
    const double a = tapB;

    dampA += (a - dampA) * damping;
    const double r = a + 0.42 * (dampA - a);
    const double l = reading[longTap];
    dampB += (l - dampB) * damping;
    const double t = l + 0.55 * (dampB - l);

    blockA += (r - blockA) * c40;
    blockB += (t - blockB) * c40;
    const double hA = r - blockA;
    const double hB = t - blockB;

    const double w = std::clamp (crossCoupling * std::clamp (coupling / 0.09, 0.0, 1.0), 0.0, 0.18);
    const double q1 = gain1.step() * polarity[(size_t) index];
    const double q2 = gain2.step() * polarity[(size_t) index];
    constexpr double root2 = std::numbers::sqrt2;

    return { ((hA + hB) / root2 * w + hA * (1.0 - w)) * q1 + in,
             ((hA - hB) / root2 * w + hB * (1.0 - w)) * q2 + 0.32 * in };
}

inline double Spring::output (double coupling) noexcept
{
    const double x = reading[halfTap];
    const double e = b0 * x + z1;
    z1 = b1 * x - a1 * e + z2;
    z2 = b2 * x - a2 * e;
    return e + coupling * shortTapGain[(size_t) index] * reading[shortTap];
}

inline bool Spring::write (SpringOutputs next, double contribution) noexcept
{
    if (! (std::isfinite (next.first) && std::isfinite (next.second) && std::isfinite (contribution)))
    {
        reset();
        return false;
    }

    delay1.write (next.first);
    delay2.write (next.second);
    return true;
}
} // namespace jx::echo
