/*
 * Delays up to two channels by a whole number of samples, using one ring buffer per channel whose
 * length is the delay itself. Since the ring holds exactly that many samples, the place about to
 * be written is also where the oldest one sits, so process can swap in place and copyHeld can
 * start reading from the same index. The channels share writeIndex, which therefore moves on only
 * after the last of them is done.
 */
#include "LatencyPad.h"

#include <algorithm>
#include <utility>

namespace jx::strip
{
void LatencyPad::prepare (int newDelay, int numChannels)
{
    delaySamples = std::max (newDelay, 0);
    channelCount = std::clamp (numChannels, 1, 2);
    for (auto& line : lines)
        line.assign ((size_t) std::max (delaySamples, 1), 0.0f);
    writeIndex = 0;
}

void LatencyPad::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (delaySamples == 0 || numSamples <= 0)
        return;

    const auto count = std::min (numChannels, channelCount);
    for (int ch = 0; ch < count; ++ch)
    {
        // Each sample trades places with the one stored delay samples ago, a stretch up to the
        // line's end at a time.
        auto* line = lines[(size_t) ch].data();
        auto* samples = channels[ch];
        int index = writeIndex;
        for (int i = 0; i < numSamples;)
        {
            // With a delay of 5, index at 3 and 4 samples to go, this pass swaps 2, wraps to 0,
            // and the next swaps the other 2.
            const int length = std::min (numSamples - i, delaySamples - index);
            std::swap_ranges (samples + i, samples + i + length, line + index);
            i += length;
            index += length;
            if (index == delaySamples)
                index = 0;
        }
    }
    // Summed in 64 bits, as index plus block length could overflow an int.
    writeIndex = (int) (((long long) writeIndex + numSamples) % delaySamples);
}

void LatencyPad::copyHeld (float* const* channels, int numChannels, int from, int count) const noexcept
{
    if (delaySamples == 0 || count <= 0)
        return;

    const auto numHeld = std::min (numChannels, channelCount);
    for (int ch = 0; ch < numHeld; ++ch)
    {
        // The oldest sample sits where the next one will be written.
        const auto* line = lines[(size_t) ch].data();
        int index = (int) (((long long) writeIndex + std::max (from, 0)) % delaySamples);
        for (int i = 0; i < count; ++i)
        {
            channels[ch][i] = line[index];
            if (++index == delaySamples)
                index = 0;
        }
    }
}

void LatencyPad::clear() noexcept
{
    for (auto& line : lines)
        std::fill (line.begin(), line.end(), 0.0f);
    writeIndex = 0;
}
} // namespace jx::strip
