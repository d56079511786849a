/*
 * Copies each block's input into its own buffers and has the pad delay it there, so the result
 * stays readable until the next push.
 */
#include "AlignedDry.h"

#include <algorithm>

namespace jx::strip
{
void AlignedDry::prepare (int latencySamples, int maxBlock, int numChannels)
{
    maxSamples = std::max (maxBlock, 1);
    channelCount = std::clamp (numChannels, 1, 2);
    for (size_t ch = 0; ch < buffers.size(); ++ch)
    {
        buffers[ch].assign ((size_t) maxSamples, 0.0f);
        pointers[ch] = buffers[ch].data();
    }
    pad.prepare (latencySamples, channelCount);
}

void AlignedDry::push (const float* const* input, int numChannels, int numSamples) noexcept
{
    // Clamping keeps the copy inside the prepared buffers: a negative count becomes zero, and
    // samples beyond maxSamples are dropped.
    const int n = std::clamp (numSamples, 0, maxSamples);
    const int c = std::clamp (numChannels, 0, channelCount);

    for (int ch = 0; ch < c; ++ch)
        std::copy (input[ch], input[ch] + n, pointers[(size_t) ch]);

    pad.process (pointers.data(), c, n);
}
} // namespace jx::strip
