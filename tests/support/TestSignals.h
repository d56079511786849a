#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace jx::test
{
/** amplitude x sin(2 pi f t) on every channel, continuing at sample index `start`. */
juce::AudioBuffer<float> makeSine (int numChannels, int numSamples, double frequency, float amplitude,
                                   double sampleRate, int start = 0);

/** Uniform noise in [-amplitude, amplitude], the same for the same seed. */
juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples, float amplitude, int seed);

juce::AudioBuffer<float> copyOf (const juce::AudioBuffer<float>& buffer);

double rms (const float* samples, int numSamples);
double rmsDb (const float* samples, int numSamples);
bool allFinite (const juce::AudioBuffer<float>& buffer);
} // namespace jx::test
