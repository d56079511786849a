#pragma once

#include "shell/dsp/IronCore.h"
#include "shell/dsp/SimdPath.h"

#include <array>

namespace jx::pre
{
/**
    A transformer stage around four iron cores spread along the curve: the cores' distortion,
    band-limited to about 30..900 Hz, is added to the signal, then a one-pole high-pass at the
    corner frequency. A bias shifts every core along the curve for asymmetric colour.
*/
struct PreampTransformer
{
    static constexpr std::array<double, 4> coreOffsets { -2.7, -0.9, 0.9, 2.7 };

    // The cores' initial susceptibility: each one starts on its anhysteretic line.
    static constexpr double restSusceptibility = 4354.084202950702;

    std::array<IronCore, 4> cores {};
    double lowCoefficient = 0.0;
    double coefficient900 = 0.1;
    double coefficient30 = 0.01;
    double amount = 10.0;
    double bias = 0.0;
    double scale = 1.0;
    double inputLowPass = 0.0, outputHighPass = 0.0, state900 = 0.0, state30 = 0.0;

    void prepare (double rate, double cornerHz, double newAmount, double newBias) noexcept;
    double process (double x) noexcept;

    /** process() built for AVX2 (the same bits: no FMA); only where the processor runs AVX2. */
    double processAvx2 (double x) noexcept;

    /** process() or processAvx2(). */
    template <SimdPath path>
    double processOn (double x) noexcept
    {
        if constexpr (path == SimdPath::avx2)
            return processAvx2 (x);
        else
            return process (x);
    }
    void reset() noexcept;

    /** How far the core at offset -0.9 has moved from where it rests, as a fraction of saturation. */
    double fluxDeviation() const noexcept;

private:
    double step (double x) noexcept;
};
} // namespace jx::pre
