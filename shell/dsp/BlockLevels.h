#pragma once

#include <algorithm>
#include <cmath>

namespace jx
{
/** The mean square of one channel's samples, as a float root-mean-square squared again (the
    framework's buffer level, so meters and matches read the same on either side). */
inline double channelMeanSquare (const float* samples, int numSamples) noexcept
{
    if (numSamples <= 0)
        return 0.0;

    double sum = 0.0;
    for (int i = 0; i < numSamples; ++i)
        sum += samples[i] * samples[i];

    const double rms = (float) std::sqrt (sum / numSamples);
    return rms * rms;
}

/** The mean over numChannels of each channel's mean square. */
inline double meanSquare (const float* const* channels, int numChannels, int numSamples) noexcept
{
    double sum = 0.0;
    for (int ch = 0; ch < numChannels; ++ch)
        sum += channelMeanSquare (channels[ch], numSamples);
    return sum / std::max (1, numChannels);
}

/** The largest magnitude over the channels' samples. */
inline float peakMagnitude (const float* const* channels, int numChannels, int numSamples) noexcept
{
    float peak = 0.0f;
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            peak = std::max (peak, std::abs (channels[ch][i]));
    return peak;
}
} // namespace jx
