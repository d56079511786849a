#pragma once

#include "shell/dsp/IronCore.h"
#include "shell/dsp/IronCoreQuad.h"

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

    /** One sample through the stage (processRun on a run of one). */
    double process (double x) noexcept;

    void reset() noexcept;

    /** process() over a run of at most maxRun samples, in place, on several transformers side
        by side (e.g. a left and a right channel), with the same results bit for bit. Each
        transformer's four cores step as one wide chain, and the transformers' chains overlap;
        the filters around the cores run before and after them, out of their way. */
    static constexpr int maxRun = 64;

    template <size_t count>
    [[gnu::always_inline]] static void processRun (const std::array<PreampTransformer*, count>& transformers,
                                                   const std::array<double*, count>& samples, int numSamples) noexcept
    {
        std::array<std::array<double, maxRun>, count> fields, sums;

        // The filters before and after the cores each wait on their own last value: the
        // transformers' filters run interleaved, so that those waits overlap.
        for (int i = 0; i < numSamples; ++i)
#pragma GCC unroll 8
            for (size_t c = 0; c < count; ++c)
                fields[c][(size_t) i] = transformers[c]->drive (samples[c][i]);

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
            quads[c].store (transformers[c]->cores);

        for (int i = 0; i < numSamples; ++i)
#pragma GCC unroll 8
            for (size_t c = 0; c < count; ++c)
                samples[c][i] = transformers[c]->mix (samples[c][i], fields[c][(size_t) i], sums[c][(size_t) i]);
    }

    /** How far the core at offset -0.9 has moved from where it rests, as a fraction of saturation. */
    double fluxDeviation() const noexcept;

private:
    // The field of every core but its offset, after the input low-pass.
    [[gnu::always_inline]] double drive (double x) noexcept
    {
        inputLowPass += (x - inputLowPass) * lowCoefficient;
        return inputLowPass * (scale * amount) + bias;
    }

    // The cores' band-limited distortion added to x, then the output high-pass.
    [[gnu::always_inline]] double mix (double x, double field, double sum) noexcept
    {
        // The cores' mean magnetisation minus its linear part, back in input units.
        const double gain = scale * amount;
        const double y = (sum * 0.25 - field * restSusceptibility) / (gain * restSusceptibility);

        state900 += (y - state900) * coefficient900;
        state30 += (state900 - state30) * coefficient30;
        const double d = (state900 - state30) + x;

        outputHighPass += (d - outputHighPass) * lowCoefficient;
        return d - outputHighPass;
    }
};
} // namespace jx::pre
