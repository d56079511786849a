#include "WetDryMix.h"

namespace jx
{
void WetDryMix::prepare (double rate, int maximumBlockSize, float latencySamples, float wetProportion)
{
    mixer = juce::dsp::DryWetMixer<float> (juce::roundToInt (latencySamples) + 2);
    mixer.setWetLatency (latencySamples);
    mixer.setWetMixProportion (juce::jlimit (0.0f, 1.0f, wetProportion));
    mixer.prepare ({ rate, (juce::uint32) juce::jmax (1, maximumBlockSize), 2 });
}

void WetDryMix::pushDry (juce::AudioBuffer<float>& block)
{
    mixer.pushDrySamples (juce::dsp::AudioBlock<float> (block));
}

void WetDryMix::mixWet (juce::AudioBuffer<float>& block, float wetProportion)
{
    mixer.setWetMixProportion (juce::jlimit (0.0f, 1.0f, wetProportion));
    mixer.mixWetSamples (juce::dsp::AudioBlock<float> (block));
}
} // namespace jx
