/*
 * Blends a block with a copy of its dry signal, delayed by the engines' latency so that the two
 * line up. After prepare, pushDry must see each block before the engines change it, and mixWet
 * follows on the result.
 */
#include "WetDryMix.h"

namespace jx
{
void WetDryMix::prepare (double rate, int maximumBlockSize, float latencySamples, float wetProportion)
{
    const int n = juce::jmax (1, maximumBlockSize);
    // A latency of 32.4 gives 34, two samples of headroom; a negative or non-finite one gives 2.
    const int longestDelay = std::isfinite (latencySamples) ? juce::jmax (2, juce::roundToInt (latencySamples) + 2) : 2;

    // No latency capacity is requested, because dryDelay already does the delaying, fractions
    // included.
    mixer = juce::dsp::DryWetMixer<float> (0);
    mixer.setWetMixProportion (juce::jlimit (0.0f, 1.0f, wetProportion));
    mixer.prepare ({ rate, (juce::uint32) n, 2 });
    dryDelay.prepare (FractionalDelay::Interpolation::thiran, 2, n, latencySamples, longestDelay);
    delayed.setSize (2, n);
}

void WetDryMix::pushDry (juce::AudioBuffer<float>& block)
{
    const int numChannels = juce::jmin (block.getNumChannels(), delayed.getNumChannels());
    const int numSamples = juce::jmin (block.getNumSamples(), delayed.getNumSamples());

    for (int ch = 0; ch < numChannels; ++ch)
        dryDelay.process (ch, block.getReadPointer (ch), delayed.getWritePointer (ch), numSamples);

    mixer.pushDrySamples (juce::dsp::AudioBlock<float> (delayed).getSubsetChannelBlock (0, (size_t) numChannels)
                                                                 .getSubBlock (0, (size_t) numSamples));
}

void WetDryMix::mixWet (juce::AudioBuffer<float>& block, float wetProportion)
{
    mixer.setWetMixProportion (juce::jlimit (0.0f, 1.0f, wetProportion));
    mixer.mixWetSamples (juce::dsp::AudioBlock<float> (block));
}
} // namespace jx
