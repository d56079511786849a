#pragma once

#include "MuParameters.h"
#include "plugins/mu/dsp/MuEngine.h"
#include "shell/processor/UnitProcessor.h"

#include <vector>

namespace jx::mu
{
/**
    The variable-mu compressor plug-in: the frame (chassis supply with mains ripple, trims,
    delta, autogain, power) around MuEngine (two crossfaded settings slots of two tube stages
    each, at twice the host rate below 88.2 kHz).
*/
class VariMuProcessor : public UnitProcessor
{
public:
    VariMuProcessor();
    ~VariMuProcessor() override;

    /** The slot identity the parameters ask for now; safe from any thread. */
    MuSlotConfig readSlotConfig() const noexcept;

    /** The live slot controls; safe from any thread. */
    MuSlotControls readSlotControls() const noexcept;

    // Engine meters: written by the audio thread once per block, read by the editor.
    std::atomic<float> meterCv { 0.0f };     // volts on the sidechain's timing capacitor
    std::atomic<float> meterBite { 0.0f };   // grid-current indicator 0..1

    const MuSlotBank& slots() const noexcept { return engine.slots(); }
    int getOversamplingFactor() const noexcept { return engine.oversamplingFactor(); }
    float getOversamplingLatency() const noexcept { return engine.latency(); }

private:
    float prepareEngines (double sampleRate, int maximumBlockSize) override;
    void processEngines (juce::AudioBuffer<float>& slice, int numSamples, int numChannels) override;
    void bypassed() override;

    MuEngineSettings readEngineSettings() const noexcept;
    void publishEngineMeters();

    MuEngine engine;
    std::vector<float> supplyFactors;   // the rack's supply, per sample of the slice

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VariMuProcessor)
};
} // namespace jx::mu
