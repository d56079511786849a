#pragma once

#include "TestUnitParameters.h"
#include "shell/processor/UnitProcessor.h"

namespace jx::testunit
{
/**
    A small unit plug-in on the unit shell: the default block frame around a gain stage (the
    supply gain) behind a short fixed delay, so hosts and tests see a unit with latency, mix,
    delta, autogain, state and automation and nothing of any real plug-in's engines.
*/
class TestUnitProcessor : public UnitProcessor
{
public:
    static constexpr int latency = 16;

    TestUnitProcessor();

private:
    float prepareEngines (double sampleRate, int maximumBlockSize) override;
    void processEngines (juce::AudioBuffer<float>& slice, int numSamples, int numChannels) override;

    std::array<std::array<float, latency>, 2> delay {};
    int delayIndex = 0;
};
} // namespace jx::testunit
