#pragma once

#include <vector>

namespace jx
{
/**
    A fixed fractional delay, a block at a time, with the arithmetic of a per-sample ring-buffer
    delay line that pushes then pops, so results match such a line bit for bit. With d whole
    samples and a fraction f:
      linear: x[n - d] + f (x[n - d - 1] - x[n - d])
      thiran: first-order allpass, y = x[n - d - 1] + a (x[n - d] - y[n - 1]) with
              a = (1 - f) / (1 + f), f taken in 0.618..1.618 where the delay allows
    The past lives in one linear array that moves once a block, not once a sample.
*/
class FractionalDelay
{
public:
    enum class Interpolation { linear, thiran };

    /** Sizes the channels for blocks up to maximumBlockSize and a delay up to maximumDelay
        samples (the delay is held in 0..maximumDelay; NaN counts as 0); clears. Not for the
        audio thread. */
    void prepare (Interpolation interpolation, int numChannels, int maximumBlockSize, float delaySamples, int maximumDelay);

    void reset() noexcept;

    /** Delays numSamples of channel `channel` from in to out (which may be the same array). */
    void process (int channel, const float* in, float* out, int numSamples) noexcept;

private:
    struct Channel
    {
        std::vector<float> past;    // whole + 1 samples of the past, then room for a block
        float allpass = 0.0f;       // the allpass's last output
    };

    Interpolation kind = Interpolation::linear;
    int whole = 0;              // the delay's whole samples
    float fraction = 0.0f;      // and the rest
    float allpassCoefficient = 1.0f;
    int maximumSamples = 1;
    std::vector<Channel> channels;
};
} // namespace jx
