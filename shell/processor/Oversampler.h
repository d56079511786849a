#pragma once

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
*/
class Oversampler
{
public:
    Oversampler();
    ~Oversampler();

    /** Rebuilds the filters; not for the audio thread. With integerLatency the filters' delay is
        padded to a whole number of host samples. */
    void prepare (int numChannels, int exponent, OversamplingFilter filter, int maximumBlockSize,
                  bool integerLatency = false);

    /** The block at the oversampled rate (the oversampler's own storage). */
    juce::dsp::AudioBlock<float> up (juce::dsp::AudioBlock<float> block);

    /** Back to the host rate, into `block`. */
    void down (juce::dsp::AudioBlock<float> block);

    void reset();

    /** The filters' delay at the host rate, in (possibly fractional) samples; 0 when off. */
    float latency() const noexcept { return latencySamples; }
    int factor() const noexcept { return 1 << exponent; }
    bool isPrepared() const noexcept { return stages != nullptr; }

private:
    std::unique_ptr<juce::dsp::Oversampling<float>> stages;
    int exponent = 0;
    float latencySamples = 0.0f;
};
} // namespace jx
