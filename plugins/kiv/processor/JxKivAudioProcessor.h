#pragma once

#include "DeltaReference.h"
#include "KivParameters.h"
#include "plugins/kiv/dsp/PassiveEqEngine.h"
#include "shell/processor/UnitProcessor.h"

#include <vector>

namespace jx::kiv
{
/**
    The program EQ plug-in: one stereo engine for the linked mode and one mono engine per
    channel (left/right or mid/side) for the others, gliding between them when the mode
    changes. The circuit runs hotter with drive and calibration and the output divides that
    back out, so they change the character, not the level.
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
    const PassiveEqEngine& linked() const noexcept { return linkedEngine; }
    const PassiveEqEngine& mono (int index) const noexcept { return monoEngines[(size_t) index]; }

private:
    float prepareEngines (double sampleRate, int maximumBlockSize) override;
    void beginSlice (int numSamples) override;
    void processEngines (juce::AudioBuffer<float>& slice, int numSamples, int numChannels) override;
    void processSlice (juce::AudioBuffer<float>& slice, const BlockTiming& timing) override;
    void bypassed() override;

    void keepEnginesWarm (const juce::AudioBuffer<float>& slice, int numSamples, int numChannels);
    void stageIn (const juce::AudioBuffer<float>& slice, int numSamples, int numChannels) noexcept;
    void runLinked (int numSamples, int numChannels) noexcept;
    void runMono (int numSamples, int numChannels) noexcept;
    void storeSaturation() noexcept;

    PassiveEqEngine linkedEngine;
    std::array<PassiveEqEngine, 2> monoEngines;
    DeltaReference deltaReference;
    int deltaHoldLength = 0, deltaHeld = 0;   // samples the reference runs on after delta goes off

    juce::LinearSmoothedValue<float> notLinked, midSide, driveGain, calFactor, startupFade;
    bool startupFadeDone = false;

    // Scratch for one slice: the circuit's input (and its scale), the linked and the mono results.
    std::array<std::vector<double>, 2> circuitIn, linkedOut, monoOut;
    std::vector<double> circuitScale, modeShare, sideShare;
    juce::AudioBuffer<float> deltaCopy;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JxKivAudioProcessor)
};
} // namespace jx::kiv
