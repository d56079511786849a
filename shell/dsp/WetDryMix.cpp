/*
 * Blends a processed signal with the unprocessed one, which is delayed by the given latency so the
 * two line up. For each block, pushDry must store the delayed dry signal before mixWet overwrites
 * the wet channels in place with the sum.
 */
#include "WetDryMix.h"

#include <cmath>

namespace jx
{
void WetDryMix::prepare (double rate, int maximumBlockSize, float latencySamples, float wetProportion)
{
    maximumSamples = std::max (1, maximumBlockSize);
    // Room for the rounded latency plus 2: 3.5 rounds to 4 and gives 6. A non-finite latency gets
    // the minimum of 2.
    const int longestDelay = std::isfinite (latencySamples) ? std::max (2, (int) std::lround (latencySamples) + 2) : 2;

    dryDelay.prepare (FractionalDelay::Interpolation::thiran, maximumChannels, maximumSamples, latencySamples, longestDelay);
    for (auto& channel : delayed)
        channel.assign ((size_t) maximumSamples, 0.0f);

    const float wet = std::clamp (wetProportion, 0.0f, 1.0f);
    dryGain.reset (rate, 0.05);
    wetGain.reset (rate, 0.05);
    dryGain.setCurrentAndTargetValue (1.0f - wet);
    wetGain.setCurrentAndTargetValue (wet);
}

void WetDryMix::reset() noexcept
{
    dryDelay.reset();
    for (auto& channel : delayed)
        std::fill (channel.begin(), channel.end(), 0.0f);
    // Ends a ramp still under way, so the next block starts at the target gains.
    dryGain.setCurrentAndTargetValue (dryGain.getTargetValue());
    wetGain.setCurrentAndTargetValue (wetGain.getTargetValue());
}

void WetDryMix::pushDry (const float* const* channels, int numChannels, int numSamples) noexcept
{
    numChannels = std::min (numChannels, maximumChannels);
    numSamples = std::min (numSamples, maximumSamples);

    for (int ch = 0; ch < numChannels; ++ch)
        dryDelay.process (ch, channels[ch], delayed[(size_t) ch].data(), numSamples);
}

void WetDryMix::mixWet (float* const* channels, int numChannels, int numSamples, float wetProportion) noexcept
{
    const float wet = std::clamp (wetProportion, 0.0f, 1.0f);
    dryGain.setTargetValue (1.0f - wet);
    wetGain.setTargetValue (wet);

    numChannels = std::min (numChannels, maximumChannels);
    numSamples = std::min (numSamples, maximumSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        // Both gains advance once per sample, outside the channel loop, so the channels share the
        // same pair. With wetProportion 0.25 they head for 0.25 wet and 0.75 dry.
        const float w = wetGain.getNextValue();
        const float d = dryGain.getNextValue();
        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch][i] = channels[ch][i] * w + delayed[(size_t) ch][(size_t) i] * d;
    }
}
} // namespace jx
