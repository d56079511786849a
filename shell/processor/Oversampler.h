#pragma once

#include "shell/dsp/FractionalDelay.h"
#include "shell/dsp/HalfBandFir.h"

#include <juce_dsp/juce_dsp.h>

namespace jx
{
/** The filters a unit oversamples with. */
enum class OversamplingFilter
{
    halfBandFir,        // equiripple half-band FIR, maximum quality, linear phase
    polyphaseIir        // polyphase IIR half-bands, maximum quality, low latency
};

/**
    The one oversampling entry point every unit goes through: 2^exponent times the host rate
    (exponent 0 passes blocks through), for up to two channels, sized for the prepared block.

    The half-band FIR takes the framework's "maximum quality" filters and gives the framework's
    output bit for bit, through vector kernels (HalfBandFir) picked for the processor at run time.
*/
class Oversampler
{
public:
    Oversampler();
    ~Oversampler();

    /** Rebuilds the filters; not for the audio thread. With integerLatency the filters' delay is
        padded to a whole number of host samples, as the framework pads it. */
    void prepare (int numChannels, int exponent, OversamplingFilter filter, int maximumBlockSize,
                  bool integerLatency = false);

    /** The block at the oversampled rate (the oversampler's own storage, every prepared channel). */
    juce::dsp::AudioBlock<float> up (juce::dsp::AudioBlock<float> block);

    /** Back to the host rate, into `block`. */
    void down (juce::dsp::AudioBlock<float> block);

    void reset();

    /** Forces the FIR kernels' instruction set (tests and benchmarks); the default is the widest
        the processor runs. Call after prepare. */
    void setSimdPath (SimdPath path) noexcept;

    /** The filters' delay at the host rate, in (possibly fractional) samples; 0 when off. */
    float latency() const noexcept { return latencySamples; }
    int factor() const noexcept { return 1 << exponent; }
    bool isPrepared() const noexcept { return prepared; }

private:
    juce::dsp::AudioBlock<float> stageBlock (size_t stage, size_t numSamples);
    void padLatency (int numChannels, int maximumBlockSize);

    std::unique_ptr<juce::dsp::Oversampling<float>> iirStages;     // the framework's own
    std::vector<HalfBandFir> firStages;
    std::vector<juce::AudioBuffer<float>> firBuffers;
    FractionalDelay latencyPadding;     // the framework's allpass after the way down, for a whole latency
    bool padded = false;   // each stage's output; one pass-through buffer when off
    int exponent = 0;
    float latencySamples = 0.0f;
    bool prepared = false;
};
} // namespace jx
