#pragma once

#include "shell/dsp/FractionalDelay.h"
#include "shell/dsp/HalfBandFir.h"
#include "shell/dsp/PolyphaseHalfBand.h"

#include <array>
#include <cstddef>
#include <vector>

namespace jx
{
/** The filters a unit oversamples with. */
enum class OversamplingFilter
{
    halfBandFir,        // equiripple half-band FIR, maximum quality, linear phase
    polyphaseIir        // polyphase IIR half-bands, maximum quality, low latency
};

/** The 2x units' rule: twice the host rate below 88.2 kHz, none at or above it. */
[[nodiscard]] inline int twiceBelow88k2 (double sampleRate) noexcept
{
    return sampleRate < 88200.0 ? 1 : 0;
}

/**
    The one oversampling entry point every unit and engine goes through: 2^exponent times the
    host rate (exponent 0 passes blocks through), for a few channels, sized for the prepared
    block, on plain channel pointers.

    Both filters are the framework's "maximum quality" cascades (their designs are constants,
    HalfBandDesigns.h) and give the framework's oversampler's output bit for bit: the FIR through
    vector kernels (HalfBandFir) picked for the processor at run time, the IIR through the same
    allpass arithmetic (PolyphaseHalfBand). As in the framework, the first stage takes the
    caller's channels and later stages every prepared channel.
*/
class Oversampler
{
public:
    static constexpr int maximumChannels = 8;

    /** Rebuilds the filters; not for the audio thread. With integerLatency the filters' delay is
        padded to a whole number of host samples, as the framework pads it. */
    void prepare (int numChannels, int exponent, OversamplingFilter filter, int maximumBlockSize,
                  bool integerLatency = false);

    /** numSamples of numInputChannels up to the oversampled rate; returns the oversampler's own
        channels (every prepared one, numSamples x factor() long each). */
    float* const* upChannels (const float* const* input, int numInputChannels, int numSamples) noexcept;

    /** The oversampled channels (as upChannels returned them) back to the host rate, into the
        first numOutputChannels of output. */
    void downChannels (float* const* output, int numOutputChannels, int numSamples) noexcept;

    /** The same for a block type with channel pointers (the framework's audio block): returns a
        block over the oversampler's own storage. */
    template <typename Block>
    Block up (Block block) noexcept
    {
        std::array<const float*, maximumChannels> input {};
        const int numInput = channelsOf (block, input.data());
        const int numSamples = (int) block.getNumSamples();
        return Block (upChannels (input.data(), numInput, numSamples), (size_t) preparedChannels,
                      (size_t) numSamples << exponent);
    }

    template <typename Block>
    void down (Block block) noexcept
    {
        std::array<float*, maximumChannels> output {};
        const int numOutput = (int) std::min (block.getNumChannels(), (size_t) maximumChannels);
        for (int ch = 0; ch < numOutput; ++ch)
            output[(size_t) ch] = block.getChannelPointer ((size_t) ch);
        downChannels (output.data(), numOutput, (int) block.getNumSamples());
    }

    void reset() noexcept;

    /** Forces the FIR kernels' instruction set (tests and benchmarks); the default is the widest
        the processor runs. Call after prepare. */
    void setSimdPath (SimdPath path) noexcept;

    /** The filters' delay at the host rate, in (possibly fractional) samples; 0 when off. */
    float latency() const noexcept { return latencySamples; }
    int factor() const noexcept { return 1 << exponent; }
    int numChannels() const noexcept { return preparedChannels; }
    bool isPrepared() const noexcept { return prepared; }

private:
    template <typename Block>
    static int channelsOf (const Block& block, const float** input) noexcept
    {
        const int count = (int) std::min (block.getNumChannels(), (size_t) maximumChannels);
        for (int ch = 0; ch < count; ++ch)
            input[ch] = block.getChannelPointer ((size_t) ch);
        return count;
    }

    void padLatency (int maximumBlockSize);
    void upStage (int stage, const float* const* input, int numInput, int numSamples) noexcept;
    void downStage (int stage, float* const* output, int numOutput, int numSamples) noexcept;

    // Each stage's output at its rate, channel by channel, with pointers to them; one
    // pass-through stage when off.
    struct StageBuffer
    {
        std::vector<std::vector<float>> channels;
        std::vector<float*> pointers;
    };

    std::vector<HalfBandFir> firStages;
    std::vector<PolyphaseHalfBand> iirStages;
    std::vector<StageBuffer> buffers;
    FractionalDelay latencyPadding;     // the framework's allpass after the way down, for a whole latency
    OversamplingFilter kind = OversamplingFilter::halfBandFir;
    bool padded = false;
    int exponent = 0;
    int preparedChannels = 1;
    float latencySamples = 0.0f;
    bool prepared = false;
};
} // namespace jx
