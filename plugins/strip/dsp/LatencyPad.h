#pragma once

#include <array>
#include <vector>

namespace jx::strip
{
/**
    A whole-sample delay for lining paths up behind a common latency: one or two channels, each
    delayed by exactly the prepared number of samples (0 passes blocks untouched). Sized in
    prepare; process never allocates.
*/
class LatencyPad
{
public:
    /** Delay in samples (negative counts as 0), channels clamped to 1..2; clears. Not for the
        audio thread. */
    void prepare (int delaySamples, int numChannels);

    /** Delays the first min(numChannels, prepared channels) arrays by the delay, in place. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    void clear() noexcept;

    /** Copies count samples of what the pad holds, from the oldest + from on, into the first
        min(numChannels, prepared channels) arrays: the last `delay` input samples, in order. */
    void copyHeld (float* const* channels, int numChannels, int from, int count) const noexcept;

    int delay() const noexcept { return delaySamples; }

private:
    std::array<std::vector<float>, 2> lines;
    int delaySamples = 0;
    int channelCount = 1;
    int writeIndex = 0;     // shared by the channels
};
} // namespace jx::strip
