#pragma once

#include "processor/UnitProcessor.h"

namespace jx::test
{
/**
    A small unit plug-in built on the shell: it runs the full chassis block frame around a gain
    stage and a short fixed delay, so hosts see a unit with latency, state and automation.
*/
class TestUnitProcessor : public UnitProcessor
{
public:
    static constexpr int latency = 16;

    TestUnitProcessor();

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override;
    juce::AudioProcessorEditor* createEditor() override;

private:
    static ParameterLayout createLayout();

    std::atomic<float>* outputParam = nullptr;
    juce::SmoothedValue<double> outputGain;
    std::array<std::array<float, latency>, 2> delay {};
    int delayIndex = 0;
};
} // namespace jx::test
