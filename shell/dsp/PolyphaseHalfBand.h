#pragma once

#include <span>
#include <vector>

namespace jx
{
/**
    One 2x stage of polyphase allpass half-band IIR filters, up and down, for a few channels:
    a direct path and a delayed path of first-order allpass sections, y = a x + s, s = x - a y.
    The arithmetic, its order and the flush of tiny states after every block are the
    framework's own, so results match its polyphase oversampler bit for bit.
*/
class PolyphaseHalfBand
{
public:
    /** Takes the allpass coefficients (direct path first, then the delayed path) and sizes the
        state; not for the audio thread. */
    void prepare (std::span<const float> upCoefficients, std::span<const float> downCoefficients, int numChannels);

    void reset() noexcept;

    /** numIn samples at the low rate in, 2 numIn at the high rate out. */
    void up (int channel, const float* in, float* out, int numIn) noexcept;

    /** 2 numOut samples at the high rate in, numOut at the low rate out. */
    void down (int channel, const float* in, float* out, int numOut) noexcept;

    /** up() and down() on channels `channel` and `channel` + 1 at once (in[0], in[1] to out[0],
        out[1]), with the same results: the two channels' chains run side by side. */
    void upPair (int channel, const float* const* in, float* const* out, int numIn) noexcept;
    void downPair (int channel, const float* const* in, float* const* out, int numOut) noexcept;

    /** Flushes near-zero states of every channel, once after a block's up (or down) pass. */
    void flushUp() noexcept { flush (upStates); }
    void flushDown() noexcept { flush (downStates); }

private:
    static void flush (std::vector<float>& states) noexcept;

    std::vector<float> upCoefficients, downCoefficients;
    std::vector<float> upStates, downStates;   // channel-major, one per coefficient
    std::vector<float> downDelay;              // the delayed path's one-sample delay per channel
};
} // namespace jx
