/*
 * Derives the transformer's filter coefficients from the sample rate, parks its four cores at the
 * bias point and runs single samples through the header's block routine. prepare stores the bias
 * before it calls reset, because reset places the cores from it.
 */
#include "PreampTransformer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace jx::pre
{
namespace
{
double restingMagnetisation (double field) noexcept
{
    return std::clamp (field * PreampTransformer::restSusceptibility, -IronCore::saturation, IronCore::saturation);
}
} // namespace

void PreampTransformer::prepare (double rate, double cornerHz, double newAmount, double newBias) noexcept
{
    lowCoefficient = 1.0 - std::exp (-2.0 * std::numbers::pi * cornerHz / rate);
    coefficient900 = 1.0 - std::exp (-5654.8667764616275 / rate);
    coefficient30 = 1.0 - std::exp (-188.49555921538757 / rate);
    amount = newAmount;
    bias = newBias;
    reset();
}

void PreampTransformer::reset() noexcept
{
    inputLowPass = outputHighPass = state900 = state30 = 0.0;

    for (size_t k = 0; k < cores.size(); ++k)
    {
        cores[k].lastField = bias + coreOffsets[k];
        cores[k].magnetisation = restingMagnetisation (bias + coreOffsets[k]);
    }

    (void) langevinTables();
}

double PreampTransformer::process (double x) noexcept
{
    processRun<1> ({ this }, { &x }, 1);
    return x;
}

double PreampTransformer::fluxDeviation() const noexcept
{
    // The resting point is worked out again from the current bias, so this reads zero straight
    // after reset.
    return std::abs (cores[1].magnetisation - restingMagnetisation (bias + coreOffsets[1])) / IronCore::saturation;
}
} // namespace jx::pre
