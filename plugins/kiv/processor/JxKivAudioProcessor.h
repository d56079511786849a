#pragma once

#include "KivParameters.h"
#include "plugins/kiv/dsp/DeltaReference.h"
#include "plugins/kiv/dsp/ProgramEqEngine.h"
#include "shell/processor/UnitProcessor.h"

namespace jx::kiv
{
/**
    The program EQ plug-in: the frame around ProgramEqEngine (Linked, Dual Mono and Mid-Side
    banks with their glides, drive and calibration staging), with the delta monitor's filtered
    reference, a fade-in of a freshly built unit, and engines kept running while it is off.
*/
class JxKivAudioProcessor : public UnitProcessor
{
public:
    JxKivAudioProcessor();
    ~JxKivAudioProcessor() override;

    /** One bank's settings as the engines take them (bank B for the second mono engine). */
    PassiveEqSettings readSettings (bool bankB) const noexcept;

    // Saturation of the EQ inductors and of the output transformers, 0..1, once a block.
    std::atomic<float> filterSaturation { 0.0f };
    std::atomic<float> ironSaturation { 0.0f };

    /** The engines, read-only, for tests: the linked one, then the two mono ones. */
    const PassiveEqEngine& linked() const noexcept { return engine.linked(); }
    const PassiveEqEngine& mono (int index) const noexcept { return engine.mono (index); }

private:
    float prepareEngines (double sampleRate, int maximumBlockSize) override;
    void beginSlice (int numSamples) override;
    void processEngines (juce::AudioBuffer<float>& slice, int numSamples, int numChannels) override;
    void captureDelta (juce::AudioBuffer<float>& slice, int numSamples, int numChannels) override;
    void bypassed() override;

    ProgramEqSettings readEngineSettings() const noexcept;

    ProgramEqEngine engine;
    DeltaReference deltaReference;
    int deltaHoldLength = 0, deltaHeld = 0;   // samples the reference runs on after delta goes off

    juce::AudioBuffer<float> deltaCopy;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JxKivAudioProcessor)
};
} // namespace jx::kiv
