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

[[gnu::always_inline]] inline double PreampTransformer::step (double x) noexcept
{
    inputLowPass += (x - inputLowPass) * lowCoefficient;
    const double drive = scale * amount;
    const double h = inputLowPass * drive + bias;

    // Two cores at a time: the same steps bit for bit, with two dependency chains side by side.
    const DoublePair outer = IronCore::stepPair (cores[0], cores[3], pairOf (h + coreOffsets[0], h + coreOffsets[3]));
    const DoublePair inner = IronCore::stepPair (cores[1], cores[2], pairOf (h + coreOffsets[1], h + coreOffsets[2]));

    // The offsets are symmetric, so their linear parts cancel in the sum.
    const double sum = (outer[0] + outer[1]) + (inner[0] + inner[1]);

    // The cores' mean magnetisation minus its linear part, back in input units.
    const double y = (sum * 0.25 - h * restSusceptibility) / (drive * restSusceptibility);

    state900 += (y - state900) * coefficient900;
    state30 += (state900 - state30) * coefficient30;
    const double d = (state900 - state30) + x;

    outputHighPass += (d - outputHighPass) * lowCoefficient;
    return d - outputHighPass;
}

double PreampTransformer::process (double x) noexcept
{
    return step (x);
}

#if JX_SIMD_AVX2
[[gnu::target ("avx2")]] double PreampTransformer::processAvx2 (double x) noexcept
{
    return step (x);
}
#else
double PreampTransformer::processAvx2 (double x) noexcept
{
    return step (x);
}
#endif

double PreampTransformer::fluxDeviation() const noexcept
{
    return std::abs (cores[1].magnetisation - restingMagnetisation (bias + coreOffsets[1])) / IronCore::saturation;
}
} // namespace jx::pre
