/*
 * Models the photo cell of the optical leveller and the spread between its units. Each step
 * smooths the squared side chain into light, turns light above a threshold into carriers, and
 * moves these between conductances A and B and the traps; gain() then reads A and B. The unit
 * functions scatter the constants by a fixed hash and leave the running state alone. step() and
 * stepPair() hold the same arithmetic, so a change to one must be made in the other.
 */
#include "plugins/opto/dsp/OptoCell.h"

#include "shell/dsp/FastMath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace jx::opto
{
namespace
{
using cell_detail::minimumScale;
using cell_detail::trapCapacityEpsilon;

// One-pole coefficient for a time constant of seconds / scale. At scale 1, 48 kHz and 0.001 s it
// is 1 - exp(-1/48), about 0.0206. The floor keeps a zero scale from freezing the light.
double lightCoefficient (double scale, double dt, double seconds) noexcept
{
    return 1.0 - std::exp (-std::max (scale, minimumScale) * dt / seconds);
}

double finiteSample (float x) noexcept
{
    // A NaN or infinity would enter the recursive light state and never leave it.
    return std::isfinite (x) ? (double) x : 0.0;
}

// The constants a unit scatters: each member with its stream tag and its spread.
struct ScatteredConstant
{
    double OptoCellConstants::* member;
    std::uint32_t streamTag;
    double spread;
};

// Each row draws from its own tag, so adding or moving a row leaves the other constants' values
// unchanged.
constexpr std::array<ScatteredConstant, 9> scatteredConstants { {
    { &OptoCellConstants::generationGain, 0x3B92DC1Cu, 0.4 },
    { &OptoCellConstants::slowRelaxation, 0x99CB56D7u, 0.3 },
    { &OptoCellConstants::recombinationRate, 0x7F03C88Eu, 0.4 },
    { &OptoCellConstants::trapCapture, 0xDD784341u, 0.4 },
    { &OptoCellConstants::trapCapacity, 0xB2B0C538u, 0.4 },
    { &OptoCellConstants::trapRelease, 0x10E97FF3u, 0.3 },
    { &OptoCellConstants::shuntResistance, 0xF621F1AAu, 0.4 },
    { &OptoCellConstants::lightThreshold, 0x541E686Du, 0.3 },
    { &OptoCellConstants::lightExponent, 0x2A56E224u, 0.1 },
} };

// 0..1, the same for a unit and a stream on every machine.
double unitUniform (int unit, std::uint32_t streamTag) noexcept
{
    // Unsigned arithmetic wraps by definition, which keeps the result identical across machines.
    std::uint32_t x = ((std::uint32_t) unit * 0x9E3779B1u) ^ streamTag;

    for (int pass = 0; pass < 3; ++pass)
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
    }

    // The divisor is 2^32 - 1, so the largest state gives exactly 1.
    return (double) x / 4294967295.0;
}
} // namespace

void OptoCell::prepare (double sampleRate) noexcept
{
    rate = sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate : 48000.0;
    dt = 1.0 / rate;
    // Needs the new dt, so it follows the rate.
    updateLightCoefficients();
    conductanceA = constants.darkConductance;
    conductanceB = constants.darkConductance;
    trapCharge = 0.0;
    light = 0.0;
}

void OptoCell::setControls (float attack, float release, float tailDepth, bool fast) noexcept
{
    attackScale = attack;
    releaseScale = release;
    tail = tailDepth;
    fastModel = fast;
    updateLightCoefficients();
}

void OptoCell::updateLightCoefficients() noexcept
{
    // A 1 ms envelope, and 0.15 ms for the class-AB model, each divided by the attack scale.
    attackCoefficient = lightCoefficient (attackScale, dt, 0.001);
    fastAttackCoefficient = lightCoefficient (attackScale, dt, 0.00015);
}

void OptoCell::step (float sample) noexcept
{
    const auto& k = constants;
    const double x = finiteSample (sample);
    const double a = conductanceA, b = conductanceB, t = trapCharge;

    light += (x * x - light) * (fastModel ? fastAttackCoefficient : attackCoefficient);

    const double r = std::max ((double) releaseScale, minimumScale);
    const double tailScale = std::max ((double) tail, minimumScale);

    // Light at or below the threshold generates nothing (and costs no power function).
    const double above = light - k.lightThreshold;
    // Dividing by a + b makes an already conducting cell respond less to the same light.
    const double generation = above > 0.0 ? fastExp2 (k.lightExponent * fastLog2 (above)) * r * k.generationGain
                                                * (fastModel ? 2.0 : 1.0) / (a + b)
                                          : 0.0;
    // A shallow tail speeds up recombination: tail 0.1 makes it 100 times faster than tail 1.
    const double recombination = r * k.recombinationRate / (tailScale * tailScale);

    const double capacity = (double) tail * k.trapCapacity;
    // Lowering the tail can leave more charge than the traps now hold. With charge 0.00005 and
    // tail 0.25 the capacity is 0.000025 and the ratio 2, so the clamp stops capture and the
    // excess only drains by emission.
    const double freeTraps = capacity > trapCapacityEpsilon ? std::max (0.0, 1.0 - t / capacity) : 0.0;
    const double capture = std::min (k.trapCaptureCap, (a / k.trapScale) * (a / k.trapScale)) * k.trapCapture * freeTraps;
    const double emission = r / k.trapRelease;

    // Gains go in the numerator and losses in the denominator, so a large dt cannot drive the
    // result negative. A recombines only while it is above B.
    const double nextA = ((t * emission + generation) * dt + a) / ((std::max (0.0, a - b) * recombination + capture) * dt + 1.0);
    // In a dark cell the offset dominates: 0.977 x 30 is about 29 per second, a decay of roughly
    // 34 ms at release 1.
    const double nextB = (generation * dt + b) / (std::max (0.0, b + k.slowOffset - a) * r * k.slowRelaxation * dt + 1.0);
    // Uses nextA, so the traps gain exactly what the capture term took from A.
    const double nextT = (dt * capture * nextA + t) / (dt * emission + 1.0);

    // The floor also keeps a + b above zero for the next step's division.
    conductanceA = std::max (nextA, k.darkConductance);
    conductanceB = std::max (nextB, k.darkConductance);
    trapCharge = nextT;
}

double OptoCell::trapFill() const noexcept
{
    const double capacity = (double) tail * constants.trapCapacity;

    if (! (capacity > trapCapacityEpsilon))
        return 0.0;

    // Charge may exceed a capacity that the tail control has just lowered.
    return std::min (1.0, trapCharge / capacity);
}

OptoCellConstants optoUnitConstants (int unit) noexcept
{
    OptoCellConstants constants;

    if (unit <= 1)
        return constants;

    for (const auto& scattered : scatteredConstants)
    {
        const double u = unitUniform (unit, scattered.streamTag);
        // The factor runs geometrically from 1 / (1 + spread) to 1 + spread. For 0.4 that is 0.714
        // to 1.4, with u = 0.5 leaving the default.
        constants.*scattered.member *= std::exp (std::log (1.0 + scattered.spread) * (2.0 * u - 1.0));
    }

    return constants;
}

void applyOptoUnit (OptoCell& left, OptoCell& right, int unit, double pair) noexcept
{
    const auto own = optoUnitConstants (unit);
    left.constants = own;

    if (! (pair > 0.0))   // also a pair that is not a number
    {
        right.constants = own;
        return;
    }

    const auto partner = optoUnitConstants (optoPartnerUnit (unit));

    if (pair >= 1.0)
    {
        right.constants = partner;
        return;
    }

    // Supplies the constants that are not scattered; the loop then replaces the others.
    right.constants = own;

    // Interpolates by ratio: own 1 and partner 4 at pair 0.5 give 2.
    for (const auto& scattered : scatteredConstants)
        right.constants.*scattered.member = own.*scattered.member * std::pow (partner.*scattered.member / own.*scattered.member, pair);
}
} // namespace jx::opto
