#pragma once

#include "FetParameters.h"
#include "plugins/fet/dsp/FetStereoEngine.h"
#include "plugins/fet/dsp/FetTransientAnalysis.h"
#include "shell/processor/Oversampler.h"
#include "shell/processor/UnitProcessor.h"

namespace jx::fet
{
/**
    The FET compressor plug-in: the stereo FET engine at twice the host rate below 88.2 kHz,
    with the transient analysis and attack scope, inside the unit block frame.
*/
class FetCompProcessor : public UnitProcessor
{
public:
    FetCompProcessor();
    ~FetCompProcessor() override;

    /** The FET controls as the engines see them; safe from any thread (reads atomics only). */
    FetSettings readSettings() const;

    // Engine meters: written by the audio thread once per block, read by the editor.
    std::atomic<float> meterFet { 0.0f };
    std::atomic<float> meterStage { 0.0f };
    std::atomic<float> meterFlux { 0.0f };
    std::atomic<float> meterGate { 0.0f };

    /** Transient meters and the attack scope; see FetTransientMeters for the hand-over rule. */
    FetTransientMeters& transientMeters() noexcept { return transients; }
    const FetTransientMeters& transientMeters() const noexcept { return transients; }

    /** The latency the oversampler reports, in (possibly fractional) samples. */
    float getOversamplingLatency() const noexcept { return oversampler.latency(); }
    int getOversamplingFactor() const noexcept { return oversampler.factor(); }

    /** The engine of channel 0 (left) or 1 (right), read-only. */
    const FetChannel& engine (int channel) const noexcept { return stereo.channel (channel); }

private:
    float prepareEngines (double sampleRate, int maximumBlockSize) override;
    void beginSlice (int numSamples) override;
    void inputTrimmed (const juce::AudioBuffer<float>& slice, int numSamples) override;
    void processEngines (juce::AudioBuffer<float>& slice, int numSamples, int numChannels) override;
    void bypassed() override;
    bool autogainSuspended() const override;

    FetStereoControls readControls() const;

    FetTransientMeters transients;
    FetStereoEngine stereo;
    Oversampler oversampler;
    FetTransientAnalysis transientAnalysis;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FetCompProcessor)
};
} // namespace jx::fet
