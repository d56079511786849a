/*
 * Builds a mu stage that has settled under given settings, makes test tones and measures their
 * peaks. Both sine helpers count time in steps of `rate`, so a stage prepared at another rate
 * would hear a different pitch.
 */
#pragma once

#include "plugins/mu/dsp/MuSlotBank.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace mutest
{
inline constexpr double rate = 96000.0;

/** A stage prepared at 96 kHz, with a slot's settings applied and settled. */
inline jx::mu::MuStage settledStage (const jx::mu::MuSlotConfig& config = {}, const jx::mu::MuSlotControls& controls = {})
{
    jx::mu::MuStage first, second;
    first.prepareForRate (rate);
    second.prepareForRate (rate);
    // The settings are applied to a pair, so a second stage is prepared as the partner and dropped
    // on return.
    jx::mu::applySlotSettings (first, second, config, controls);
    first.settle();
    return first;
}

inline double sine (double amplitude, int i, double hz = 1000.0)
{
    return amplitude * std::sin (2.0 * std::numbers::pi * hz * i / rate);
}

/** Runs a sine through the stage; returns the peak of the last `measured` samples. */
inline double runSine (jx::mu::MuStage& stage, double amplitude, int samples, int measured = 960)
{
    double peak = 0.0;

    for (int i = 0; i < samples; ++i)
    {
        const double y = stage.process (sine (amplitude, i));

        // Leaves the onset out of the peak: 960 samples at 96 kHz are 10 ms, ten whole periods of
        // the 1 kHz sine.
        if (i >= samples - measured)
            peak = std::max (peak, std::abs (y));
    }

    return peak;
}

inline std::vector<float> sineBlock (float amplitude, int samples, double hz = 1000.0)
{
    std::vector<float> out ((size_t) samples);

    for (int i = 0; i < samples; ++i)
        out[(size_t) i] = (float) sine (amplitude, i, hz);

    return out;
}

inline double peakOf (const std::vector<float>& x, int from)
{
    double peak = 0.0;

    for (size_t i = (size_t) from; i < x.size(); ++i)
        peak = std::max (peak, (double) std::abs (x[i]));

    return peak;
}
} // namespace mutest
