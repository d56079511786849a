#pragma once

#include <juce_dsp/juce_dsp.h>

namespace jx
{
/** The dry/wet mix: the dry block goes in before the engines run and is mixed back, aligned to
    the engines' latency, with the processed one. */
class WetDryMix
{
public:
    void prepare (double rate, int maximumBlockSize, float latencySamples, float wetProportion);

    void pushDry (juce::AudioBuffer<float>& block);

    /** wetProportion 0..1 (held there). */
    void mixWet (juce::AudioBuffer<float>& block, float wetProportion);

private:
    juce::dsp::DryWetMixer<float> mixer;
};
} // namespace jx
