#pragma once

#include "plugins/strip/dsp/LatencyPad.h"

#include <array>
#include <cstddef>
#include <vector>

namespace jx::strip
{
/**
    The chain's input delayed by exactly the chain's latency, so a mix, a delta or an order fade
    can blend it with the chain's output sample for sample. One or two channels; sized in prepare,
    nothing allocates afterwards.
*/
class AlignedDry
{
public:
    /** Latency in samples (0: the copy is not delayed), blocks of up to maxBlock, 1..2 channels;
        clears. Not for the audio thread. */
    void prepare (int latencySamples, int maxBlock, int numChannels);

    /** Takes the block's input (at most the prepared block and channels) and delays it. */
    void push (const float* const* input, int numChannels, int numSamples) noexcept;

    /** The aligned block of the last push, one array per prepared channel. */
    const float* const* channels() const noexcept { return pointers.data(); }
    const float* channel (int ch) const noexcept { return pointers[(std::size_t) ch]; }

    int latency() const noexcept { return pad.delay(); }
    int maximumBlock() const noexcept { return maxSamples; }

private:
    std::array<std::vector<float>, 2> buffers;
    std::array<float*, 2> pointers {};
    LatencyPad pad;
    int channelCount = 1;
    int maxSamples = 0;
};
} // namespace jx::strip
