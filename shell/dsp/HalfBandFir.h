#pragma once

#include "shell/dsp/SimdPath.h"

#include <span>
#include <vector>

namespace jx
{
/**
    One 2x stage of linear-phase half-band FIR filters, up and down, for a few channels.

    Every output is the same sum, in the same order, as a direct-form filter that holds its
    state in a shifting array and adds one symmetric tap pair at a time: the even taps of the
    impulse response in pairs, then (down) the centre tap on the odd phase. Results are
    therefore identical to that form, bit for bit, while several outputs are computed per
    vector step and the state moves once a block instead of once a sample.
*/
class HalfBandFir
{
public:
    /** Takes the full impulse responses (odd length) and sizes the state; not for the audio thread. */
    void prepare (std::span<const float> upTaps, std::span<const float> downTaps,
                  int numChannels, int maximumInputSamples);

    void reset() noexcept;

    /** Forces a path (for tests and benchmarks); one the processor doesn't run falls back to the baseline. */
    void setSimdPath (SimdPath newPath) noexcept;
    SimdPath simdPath() const noexcept { return path; }

    /** `numIn` samples at the low rate in, 2 `numIn` samples at the high rate out. */
    void up (int channel, const float* in, float* out, int numIn) noexcept;

    /** 2 `numOut` samples at the high rate in, `numOut` samples at the low rate out. */
    void down (int channel, const float* in, float* out, int numOut) noexcept;

    int upOrder() const noexcept { return upFilter.order; }
    int downOrder() const noexcept { return downFilter.order; }

private:
    struct Half
    {
        std::vector<float> pairTaps;    // the even taps left of the centre, outermost first
        float centre = 0.0f;
        int halfOrder = 0;              // the centre's index: the history an output reaches back
        int order = 0;
    };

    struct ChannelState
    {
        // Each history holds the samples the next block reaches back to, then room for the block.
        std::vector<float> upHistory, evenHistory, oddHistory;
    };

    static Half makeHalf (std::span<const float> taps);

    Half upFilter, downFilter;
    int oddDelay = 1;           // the odd phase's delay on the way down, in low-rate samples
    int maximumSamples = 0;
    std::vector<ChannelState> channels;
    SimdPath path = SimdPath::baseline;
};
} // namespace jx
