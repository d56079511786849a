#pragma once

#include "shell/dsp/FractionalDelay.h"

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
    // The framework's mixer does the gains; the dry side's allpass delay runs here, a block at
    // a time, with the same results as the mixer's own per-sample delay line.
    juce::dsp::DryWetMixer<float> mixer;
    FractionalDelay dryDelay;
    juce::AudioBuffer<float> delayed;
};
} // namespace jx
