#pragma once

#include "shell/dsp/IronCore.h"
#include "shell/dsp/IronCoreQuad.h"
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

    /** process() over a run of at most maxRun samples, in place, on several transformers side
        by side (e.g. a left and a right channel), with the same results bit for bit. Each
        transformer's four cores step as one wide chain, and the transformers' chains overlap;
        the filters around the cores run before and after, out of the cores' way. */
    static constexpr int maxRun = 64;

    template <size_t count>
    [[gnu::always_inline]] static void processRun (const std::array<PreampTransformer*, count>& transformers,
                                                   const std::array<double*, count>& samples, int numSamples) noexcept
    {
        std::array<std::array<double, maxRun>, count> fields, sums;

        for (size_t c = 0; c < count; ++c)
            transformers[c]->driveRun (samples[c], fields[c].data(), numSamples);

        std::array<IronCoreQuad, count> quads;

        for (size_t c = 0; c < count; ++c)
            quads[c].load (transformers[c]->cores);

        const DoubleQuad offsets { coreOffsets[0], coreOffsets[1], coreOffsets[2], coreOffsets[3] };

        for (int i = 0; i < numSamples; ++i)
        {
            // Unrolled, so that every transformer's cores stay in registers and their chains
            // sit side by side in one stretch of code.
#pragma GCC unroll 8
            for (size_t c = 0; c < count; ++c)
            {
                const DoubleQuad field = fields[c][(size_t) i] + offsets;
                quads[c].step (field);
                // The offsets are symmetric, so their linear parts cancel in the sum; the outer
                // and inner pairs are added in the register (a + b is b + a to the bit).
                const DoubleQuad& m = quads[c].magnetisation;
                const DoubleQuad pairs = m + __builtin_shufflevector (m, m, 3, 2, 1, 0);
                sums[c][(size_t) i] = pairs[0] + pairs[1];
            }
        }

        for (size_t c = 0; c < count; ++c)
        {
            quads[c].store (transformers[c]->cores);
            transformers[c]->mixRun (samples[c], fields[c].data(), sums[c].data(), numSamples);
        }
    }

    /** How far the core at offset -0.9 has moved from where it rests, as a fraction of saturation. */
    double fluxDeviation() const noexcept;

private:
    double step (double x) noexcept;

    [[gnu::always_inline]] void driveRun (const double* x, double* fields, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            inputLowPass += (x[i] - inputLowPass) * lowCoefficient;
            fields[i] = inputLowPass * (scale * amount) + bias;
        }
    }

    [[gnu::always_inline]] void mixRun (double* x, const double* fields, const double* sums, int numSamples) noexcept
    {
        const double drive = scale * amount;

        for (int i = 0; i < numSamples; ++i)
        {
            // The cores' mean magnetisation minus its linear part, back in input units.
            const double y = (sums[i] * 0.25 - fields[i] * restSusceptibility) / (drive * restSusceptibility);

            state900 += (y - state900) * coefficient900;
            state30 += (state900 - state30) * coefficient30;
            const double d = (state900 - state30) + x[i];

            outputHighPass += (d - outputHighPass) * lowCoefficient;
            x[i] = d - outputHighPass;
        }
    }
};
} // namespace jx::pre
