#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace jx::transfer
{
/** The levels a page's transfer curve is drawn from: -60, -58, ..., 0 dB. */
constexpr int numLevels = 31;

std::array<double, numLevels> sweepLevels();

/** Output levels (dB) of 1 kHz bursts at the given input levels (ascending, no reset between
    them) through `process` (one sample in, one out) running at `sampleRate`: the peak of each
    burst's last 2 ms. `scale` is the volts per full scale (2 x cal; a bad one counts as 2);
    results are floored at -240 dB. */
template <typename Process>
void measureBursts (Process&& process, const double* levelsDb, double* outDb, int count, double scale,
                    double sampleRate)
{
    const auto window = (int) (sampleRate * 2.0 / 1000.0);
    const auto safeScale = scale > 0.0 && std::isfinite (scale) ? scale : 2.0;

    for (int i = 0; i < count; ++i)
    {
        const auto amplitude = std::pow (10.0, levelsDb[i] / 20.0) * safeScale;
        const auto length = (int) ((i == 0 ? 0.12 : 0.05) * sampleRate);
        double peak = 0.0;

        for (int j = 0; j < length; ++j)
        {
            const auto y = process (amplitude * std::sin (juce::MathConstants<double>::twoPi * 1000.0 * j / sampleRate));

            if (j >= length - window)
                peak = std::max (peak, std::abs (y));
        }

        outDb[i] = 20.0 * std::log10 (std::max (peak / safeScale, 1e-12));
    }
}

/** The `transfer` payload a page reads: "in" and "out" levels and the settings' "effective" values. */
juce::var payload (const std::array<double, numLevels>& levelsDb, const std::array<double, numLevels>& outDb,
                   const juce::var& effective);
} // namespace jx::transfer
