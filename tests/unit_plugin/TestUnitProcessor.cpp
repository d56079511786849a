/*
 * Runs the chassis steps by hand around a smoothed gain and a 16-sample delay. Each block is
 * sanitised, trades timing for the supply gain, is processed if the power is on, and is published
 * to the chassis either way. prepareToPlay sets up the chassis, ramp and ring that processBlock
 * relies on.
 */
#include "TestUnitProcessor.h"

namespace jx::test
{
TestUnitProcessor::TestUnitProcessor()
    : UnitProcessor ("JX Test Unit", createLayout())
{
    // Looked up once, after the base has been given the layout, so the audio code only loads an
    // atomic.
    outputParam = rawParameter ("output");
}

ParameterLayout TestUnitProcessor::createLayout()
{
    ParameterLayout layout;
    addUnitParameters (layout);
    layout.add (makeFloatParameter ("output", "Output", { -24.0f, 24.0f }, 0.0f));
    return layout;
}

void TestUnitProcessor::prepareToPlay (double sampleRate, int)
{
    prepareChassis (sampleRate, { "JX Test Unit", 0.2f, 0.6f, 1.0f, -90.0f });
    outputGain.reset (sampleRate, 0.02);
    // Jumps straight to the set gain, so playback does not open with a ramp; later changes glide
    // over 20 ms, or 960 samples at 48 kHz.
    outputGain.setCurrentAndTargetValue (decibelsToGain (outputParam->load()));
    for (auto& line : delay)
        line.fill (0.0f);
    delayIndex = 0;
    setLatencySamples (latency);
}

void TestUnitProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();
    // Capped at two, the number of delay lines.
    const int channels = juce::jmin (2, buffer.getNumChannels());

    sanitiseBlock (buffer, n);
    const auto timing = readPlayHead();
    const auto supply = exchangeWithChassis (timing);

    if (isOn (powerParam->load()))
    {
        injectInterference (buffer, n);
        outputGain.setTargetValue (decibelsToGain (outputParam->load()));

        for (int i = 0; i < n; ++i)
        {
            // Drawn once per sample, outside the channel loop: a draw per channel would run the
            // ramp too fast and give the channels different gains.
            const auto gain = outputGain.getNextValue() * supply;

            for (int ch = 0; ch < channels; ++ch)
            {
                auto* samples = buffer.getWritePointer (ch);
                const auto delayed = delay[(size_t) ch][(size_t) delayIndex];
                delay[(size_t) ch][(size_t) delayIndex] = samples[i];
                samples[i] = (float) (delayed * gain);
            }

            delayIndex = (delayIndex + 1) % latency;
        }
    }

    publishToChassis (buffer, n);
}

juce::AudioProcessorEditor* TestUnitProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}
} // namespace jx::test

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new jx::test::TestUnitProcessor();
}
