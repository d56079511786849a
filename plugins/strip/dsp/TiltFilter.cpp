/*
 * Applies a first-order shelf pair with one set of coefficients and separate states per channel.
 * setTilt designs only when the value changes, using the rate that prepare stored.
 */
#include "TiltFilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace jx::strip
{
void TiltFilter::prepare (double rate) noexcept
{
    sampleRate = rate;
    left = right = {};
    const double db = tiltDb;
    // Zeroing the stored tilt gets setTilt past its early return, so the same dB value is designed
    // again for the new rate.
    tiltDb = 0.0;
    bypass = true;
    setTilt (db);
}

void TiltFilter::setTilt (double db) noexcept
{
    db = std::isfinite (db) ? std::clamp (db, -6.0, 6.0) : 0.0;
    if (db == tiltDb)   // already designed (0 dB: bypassed)
        return;

    tiltDb = db;
    bypass = db == 0.0;
    if (bypass)
        return;

    // The gain is 1/g at 0 Hz and g at the Nyquist frequency: +6 dB gives about 0.5 and 2.
    const double g = std::pow (10.0, db / 20.0);
    const double w = std::tan (std::numbers::pi * 700.0 / sampleRate);
    const double d = w * g + 1.0;
    b0 = (w / g + 1.0) * g / d;
    b1 = (w / g - 1.0) * g / d;
    a1 = (w * g - 1.0) / d;
}

void TiltFilter::process (float* leftSamples, float* rightSamples, int numSamples) noexcept
{
    processChannel (leftSamples, left, numSamples);
    if (rightSamples != nullptr)
        processChannel (rightSamples, right, numSamples);
}

void TiltFilter::processChannel (float* samples, State& state, int numSamples) noexcept
{
    if (bypass)
    {
        if (numSamples > 0)
            state.x1 = state.y1 = samples[numSamples - 1];
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const double x = samples[i];
        const double y = b0 * x + b1 * state.x1 - a1 * state.y1;
        state.x1 = x;
        state.y1 = y;
        samples[i] = (float) y;
    }
}
} // namespace jx::strip
