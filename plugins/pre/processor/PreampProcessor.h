#pragma once

#include "PreampParameters.h"
#include "plugins/pre/dsp/PreampCircuit.h"
#include "shell/dsp/LinearRamp.h"
#include "shell/processor/UnitProcessor.h"

namespace jx::pre
{
/**
    The preamp plug-in: the frame around PreampCircuit (two crossfaded engine sets, pad, clean
    blend, delta, compensation and Match), then output gain and phase. Its circuit keeps running
    on a copy of the input while the unit is off.
*/
class PreampProcessor : public UnitProcessor
{
public:
    PreampProcessor();
    ~PreampProcessor() override;

    PreampConfig readConfig() const noexcept;
    PreampIdentity readIdentity() const noexcept { return PreampIdentity::of (readConfig()); }

    // Meters beyond the frame's in, out (meterIn, meterOut), ag (meterAutogain) and rail
    // (supplyGain): written by the audio thread once per block, read by the editor.
    std::atomic<float> meterStress { 0.0f };
    std::atomic<float> meterFlux { 0.0f };
    std::atomic<float> meterEff { 0.0f };

    /** One engine: set 0 or 1, channel 0 (left) or 1 (right); read-only. */
    const PreampEngine& engine (int set, int channel) const noexcept { return circuit.engine (set, channel); }
    int activeSet() const noexcept { return circuit.activeSet(); }
    float crossfadePosition() const noexcept { return circuit.crossfadePosition(); }
    double matchResidual() const noexcept { return circuit.matchResidual(); }
    int getOversamplingFactor() const noexcept { return circuit.oversamplingFactor(); }

private:
    float prepareEngines (double sampleRate, int maximumBlockSize) override;
    void processEngines (juce::AudioBuffer<float>& slice, int numSamples, int numChannels) override;
    void applyOutput (juce::AudioBuffer<float>& slice, int numSamples, int numChannels) override;
    void bypassed() override;

    PreampCircuitSettings readSettings() const noexcept;

    PreampCircuit circuit;
    LinearRamp outputRamp, phaseRamp;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PreampProcessor)
};
} // namespace jx::pre
