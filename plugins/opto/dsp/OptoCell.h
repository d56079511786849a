#pragma once

#include "shell/dsp/DoublePair.h"
#include "shell/dsp/FastMath.h"
#include "shell/dsp/UnitScatter.h"

#include <algorithm>
#include <cmath>

namespace jx::opto
{
namespace cell_detail
{
constexpr double minimumScale = 0.01;           // attack, release and tail act at least this much
constexpr double trapCapacityEpsilon = 1.0e-12; // traps smaller than this hold nothing
} // namespace cell_detail

/** The per-unit constants of a photo cell and its divider, in the order the unit model scatters
    and copies them. The defaults are the reference unit (unit 1). */
struct OptoCellConstants
{
    double fastWeight = 35.0;               // weight of conductance A in the cell conductance
    double slowWeight = 4.0;                // weight of conductance B
    double recombinationRate = 8000000.0;   // A towards B (scaled by release, divided by tail squared)
    double slowRelaxation = 30.0;           // relaxation of B, per second (scaled by release)
    double slowOffset = 0.977;              // offset in B's relaxation term
    double generationGain = 0.00001;        // carriers per unit of light
    double lightExponent = 2.2;             // exponent of the light above threshold
    double lightThreshold = 0.001;          // light below which nothing is generated
    double trapCapture = 4.0;               // rate at which A fills the deep traps
    double trapScale = 0.0000034;           // conductance scale of the capture rate
    double trapCaptureCap = 1.5;            // upper limit of (A / trapScale)^2 in the capture rate
    double trapCapacity = 0.0001;           // trap capacity per unit of tail
    double trapRelease = 1.5;               // trap emission time, seconds (divided by release)
    double darkConductance = 0.000000005;   // floor of both conductances (the unlit cell)
    double shuntResistance = 5000000.0;     // ohms across the cell branch
    double seriesResistance = 100.0;        // ohms in series with the cell
    double dividerResistance = 68000.0;     // ohms of the divider's series arm
};

/**
    The gain element of the optical leveller: an electroluminescent panel lit by the squared side
    chain, and a photoresistor with two carrier populations (A fast, B slow) and a deep-trap
    memory whose conductance sets the attenuation of a resistive divider. Each step is an
    implicit Euler step, so it stays stable for any rate and any light.
    A plain value type: copying it copies the whole cell, state included.
*/
struct OptoCell
{
    OptoCellConstants constants;

    float attackScale = 1.0f;    // speeds up the light envelope
    float releaseScale = 1.0f;   // scales every recombination and relaxation rate
    float tail = 1.0f;           // depth of the trap memory
    bool fastModel = false;      // the class-AB model: faster light, double generation

    double rate = 48000.0;
    double dt = 1.0 / 48000.0;
    double attackCoefficient = 0.0;
    double fastAttackCoefficient = 0.0;

    double conductanceA = 0.000000005;
    double conductanceB = 0.000000005;
    double trapCharge = 0.0;
    double light = 0.0;

    /** Sets the step rate; the cell goes dark with empty traps. */
    void prepare (double sampleRate) noexcept;

    /** The controls; the state is kept. Attack and release below 0.01 act as 0.01. */
    void setControls (float attack, float release, float tailDepth, bool fast) noexcept;

    /** One time step with side-chain sample x. */
    void step (float x) noexcept;

    /** step() on a left and a right cell at once, with the same results bit for bit (the stereo
        cells run side by side in one register; inline, as it runs once per sample). */
    static void stepPair (OptoCell& left, OptoCell& right, float xLeft, float xRight) noexcept;

    /** The divider gain for the present conductances (0.97384 for a dark reference cell). */
    float gain() const noexcept;

    /** Trap charge relative to its capacity, 0..1 (0 when the traps have no capacity). */
    double trapFill() const noexcept;

private:
    void updateLightCoefficients() noexcept;
};

// Inline: the engine reads it for every cell and sample.
inline float OptoCell::gain() const noexcept
{
    const auto& k = constants;
    const double cellResistance = 1.0 / std::max (k.fastWeight * conductanceA + k.slowWeight * conductanceB, 1.0e-12);
    const double branch = cellResistance + k.seriesResistance;
    const double z = branch * k.shuntResistance / (branch + k.shuntResistance);
    return (float) (z / (z + k.dividerResistance));
}

inline void OptoCell::stepPair (OptoCell& left, OptoCell& right, float sampleLeft, float sampleRight) noexcept
{
    using namespace cell_detail;

    // step() lane by lane, every operation in the same order; branches become selects, and the
    // power law runs per lane only where the light is above the threshold.
    const auto& kl = left.constants;
    const auto& kr = right.constants;
    const auto lanes = [] (double l, double r) { return pairOf (l, r); };
    const auto finite = [] (float x) { return std::isfinite (x) ? (double) x : 0.0; };

    const DoublePair x = lanes (finite (sampleLeft), finite (sampleRight));
    const DoublePair a = lanes (left.conductanceA, right.conductanceA);
    const DoublePair b = lanes (left.conductanceB, right.conductanceB);
    const DoublePair t = lanes (left.trapCharge, right.trapCharge);
    const DoublePair dt = lanes (left.dt, right.dt);

    const DoublePair light = lanes (left.light, right.light)
                           + (x * x - lanes (left.light, right.light))
                                 * lanes (left.fastModel ? left.fastAttackCoefficient : left.attackCoefficient,
                                          right.fastModel ? right.fastAttackCoefficient : right.attackCoefficient);

    const DoublePair r = lanes (std::max ((double) left.releaseScale, minimumScale), std::max ((double) right.releaseScale, minimumScale));
    const DoublePair tailScale = lanes (std::max ((double) left.tail, minimumScale), std::max ((double) right.tail, minimumScale));

    const DoublePair above = light - lanes (kl.lightThreshold, kr.lightThreshold);
    const DoublePair power = lanes (above[0] > 0.0 ? fastExp2 (kl.lightExponent * fastLog2 (above[0])) : 0.0,
                                    above[1] > 0.0 ? fastExp2 (kr.lightExponent * fastLog2 (above[1])) : 0.0);
    const DoublePair generated = power * r * lanes (kl.generationGain, kr.generationGain)
                               * lanes (left.fastModel ? 2.0 : 1.0, right.fastModel ? 2.0 : 1.0) / (a + b);
    const DoublePair generation = above > 0.0 ? generated : splat (0.0);
    const DoublePair recombination = r * lanes (kl.recombinationRate, kr.recombinationRate) / (tailScale * tailScale);

    const DoublePair capacity = lanes ((double) left.tail, (double) right.tail) * lanes (kl.trapCapacity, kr.trapCapacity);
    const DoublePair freeTraps = capacity > trapCapacityEpsilon ? pairMax (splat (0.0), 1.0 - t / capacity) : splat (0.0);
    const DoublePair relative = a / lanes (kl.trapScale, kr.trapScale);
    const DoublePair capture = pairMin (lanes (kl.trapCaptureCap, kr.trapCaptureCap), relative * relative)
                             * lanes (kl.trapCapture, kr.trapCapture) * freeTraps;
    const DoublePair emission = r / lanes (kl.trapRelease, kr.trapRelease);

    const DoublePair nextA = ((t * emission + generation) * dt + a) / ((pairMax (splat (0.0), a - b) * recombination + capture) * dt + 1.0);
    const DoublePair nextB = (generation * dt + b)
                           / (pairMax (splat (0.0), b + lanes (kl.slowOffset, kr.slowOffset) - a) * r
                                  * lanes (kl.slowRelaxation, kr.slowRelaxation) * dt + 1.0);
    const DoublePair nextT = (dt * capture * nextA + t) / (dt * emission + 1.0);

    const DoublePair dark = lanes (kl.darkConductance, kr.darkConductance);
    const DoublePair newA = pairMax (nextA, dark);
    const DoublePair newB = pairMax (nextB, dark);

    left.light = light[0];
    right.light = light[1];
    left.conductanceA = newA[0];
    right.conductanceA = newA[1];
    left.conductanceB = newB[0];
    right.conductanceB = newB[1];
    left.trapCharge = nextT[0];
    right.trapCharge = nextT[1];
}

/** The constants of one of the eight modelled units; unit 1 and below are the reference. */
OptoCellConstants optoUnitConstants (int unit) noexcept;

/** The unit whose constants a pair's right cell drifts towards (the rack's rule). */
inline int optoPartnerUnit (int unit) noexcept { return jx::partnerUnit (unit); }

/** Gives a stereo pair of cells the constants of a unit; the right cell walks geometrically
    towards the partner unit as pair goes from 0 to 1. Controls and state are untouched. */
void applyOptoUnit (OptoCell& left, OptoCell& right, int unit, double pair) noexcept;
} // namespace jx::opto
