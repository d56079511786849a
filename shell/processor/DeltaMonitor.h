#pragma once

#include "shell/dsp/LinearRamp.h"

#include "shell/dsp/FractionalDelay.h"

#include <juce_dsp/juce_dsp.h>

namespace jx
{
/**
    The delta monitor: takes a copy of the block where the engines' input is taken, delays it by
    the engines' latency and, when switched on, subtracts it from the output, so only what the
    engines changed is heard.
*/
class DeltaMonitor
{
public:
    void prepare (double rate, int maximumBlockSize, float latencySamples, bool on, double fadeSeconds = 0.015);

    void capture (const juce::AudioBuffer<float>& block, int numSamples, int numChannels);

    void apply (juce::AudioBuffer<float>& block, int numSamples, int numChannels, bool on);

private:
    LinearRamp amount;
    juce::AudioBuffer<float> copy;
    FractionalDelay delay;
};
} // namespace jx
