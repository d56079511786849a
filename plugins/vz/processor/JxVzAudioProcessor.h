#pragma once

#include "VzParameters.h"
#include "plugins/vz/dsp/LineStageReference.h"
#include "plugins/vz/dsp/VersatileEqEngine.h"
#include "shell/processor/UnitProcessor.h"

#include <array>
#include <vector>

namespace jx::vz
{
/**
    The versatile EQ plug-in: one engine for the left (or mid) channel and one for the right
    (or side), on bank A in Linked mode and on banks A and B otherwise, between the frame's
    input trim and its mix, delta, output trim and power fade. Cal drives the line stage harder
    and divides the result back out, so it changes the colour, not the level.
*/
class JxVzAudioProcessor : public UnitProcessor
{
public:
    JxVzAudioProcessor();
    ~JxVzAudioProcessor() override;

    /** One bank's settings as the engines take them. */
    VersatileEqSettings readSettings (bool bankB) const noexcept;

    // Meters for the editor, once a block (the frame's meterIn and meterOut are the levels).
    std::atomic<float> colourLevel { 0.0f };
    std::array<std::atomic<float>, 4> dynamicGains {};

    /** The rate of the last prepare (48 kHz before), for the editor's response engine. */
    std::atomic<double> sampleRateShared { 48000.0 };

    /** The engines, read-only, for tests: 0 left or mid, 1 right or side. */
    const VersatileEqEngine& engine (int index) const noexcept { return engines[(size_t) index & 1]; }

private:
    float prepareEngines (double sampleRate, int maximumBlockSize) override;
    void beginSlice (int numSamples) override;
    void processEngines (juce::AudioBuffer<float>& slice, int numSamples, int numChannels) override;
    void processSlice (juce::AudioBuffer<float>& slice, const BlockTiming& timing) override;
    void bypassed() override;

    void configureEngines() noexcept;
    void alignDry (const juce::AudioBuffer<float>& slice, int numSamples, int numChannels, bool heard) noexcept;
    void storeMeters (int numChannels) noexcept;
    bool isListening() const noexcept;

    std::array<VersatileEqEngine, 2> engines;
    LineStageReference dryReference;
    int dryHoldLength = 0, dryHeld = 0;   // samples the reference runs on after nobody hears the dry
    bool needsEngineReset = false;

    juce::LinearSmoothedValue<float> midSide, cal;

    // Scratch for one slice: the two engines' signals, cal per sample, the line stage's share and
    // the aligned dry copy.
    std::array<std::vector<double>, 2> engineIn;
    std::vector<double> calValues, sideValues, lineShare;
    juce::AudioBuffer<float> dryCopy;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JxVzAudioProcessor)
};
} // namespace jx::vz
