#pragma once

#include "plugins/fet/processor/FetCompProcessor.h"

#include <gtest/gtest.h>

using namespace jx::fet;

namespace jx::test
{
/** A FET processor driven the way a host drives it: plain parameter values in, blocks through. */
class FetHarness
{
public:
    FetHarness();

    /** Sets a parameter to a plain value, as automation would. */
    void set (const juce::String& id, float plainValue);
    float get (const juce::String& id) const;

    void prepare (double sampleRate, int blockSize, int numChannels = 2);

    /** Runs the whole buffer through in host blocks of the prepared size. */
    void process (juce::AudioBuffer<float>& buffer);

    /** Runs one host block of whatever length the buffer has. */
    void processBlock (juce::AudioBuffer<float>& buffer);

    FetCompProcessor processor;
    double rate = 48000.0;
    int blockSize = 512;
};

/** amplitude x sin(2 pi f t), continuing at sample index `start`. */
juce::AudioBuffer<float> makeSine (int numChannels, int numSamples, double frequency, float amplitude,
                                   double sampleRate, int start = 0);

double rms (const float* samples, int numSamples);
double rmsDb (const float* samples, int numSamples);
bool allFinite (const juce::AudioBuffer<float>& buffer);
} // namespace jx::test
