#pragma once

#include "MuParameters.h"
#include "plugins/mu/dsp/MuSlotBank.h"
#include "shell/processor/Oversampler.h"
#include "shell/processor/UnitProcessor.h"

namespace jx::mu
{
/**
    The variable-mu compressor plug-in: two settings slots of two tube stages each at twice the
    host rate below 88.2 kHz, crossfaded over 30 ms when the unit, mode or channel mode changes,
    inside the unit block frame (chassis supply with mains ripple, trims, delta, autogain, power).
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

    const MuSlotBank& slots() const noexcept { return bank; }
    int getOversamplingFactor() const noexcept { return oversampler.factor(); }
    float getOversamplingLatency() const noexcept { return oversampler.latency(); }

private:
    float prepareEngines (double sampleRate, int maximumBlockSize) override;
    void beginSlice (int numSamples) override;
    void processEngines (juce::AudioBuffer<float>& slice, int numSamples, int numChannels) override;
    void bypassed() override;

    MuSlotBank bank;
    Oversampler oversampler;
    std::vector<float> supplyFactors;
    double bite = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VariMuProcessor)
};
} // namespace jx::mu
