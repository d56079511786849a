#include "Oversampler.h"

namespace jx
{
Oversampler::Oversampler() = default;
Oversampler::~Oversampler() = default;

void Oversampler::prepare (int numChannels, int newExponent, OversamplingFilter filter, int maximumBlockSize,
                           bool integerLatency)
{
    using Stages = juce::dsp::Oversampling<float>;
    exponent = juce::jlimit (0, 4, newExponent);
    const auto type = filter == OversamplingFilter::halfBandFir ? Stages::filterHalfBandFIREquiripple
                                                                : Stages::filterHalfBandPolyphaseIIR;
    stages = std::make_unique<Stages> ((size_t) juce::jmax (1, numChannels), (size_t) exponent, type, true, integerLatency);
    stages->initProcessing ((size_t) juce::jmax (1, maximumBlockSize));
    latencySamples = stages->getLatencyInSamples();
}

juce::dsp::AudioBlock<float> Oversampler::up (juce::dsp::AudioBlock<float> block)
{
    return stages->processSamplesUp (block);
}

void Oversampler::down (juce::dsp::AudioBlock<float> block)
{
    stages->processSamplesDown (block);
}

void Oversampler::reset()
{
    if (stages != nullptr)
        stages->reset();
}
} // namespace jx
