#pragma once

#include "FetParameters.h"
#include "plugins/fet/dsp/FetEngine.h"
#include "shell/processor/UnitProcessor.h"

namespace jx::fet
{
/**
    The FET compressor plug-in: the frame around FetEngine (the stereo FET engine at twice the
    host rate below 88.2 kHz, with the transient analysis and attack scope).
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
    float getOversamplingLatency() const noexcept { return fetEngine.latency(); }
    int getOversamplingFactor() const noexcept { return fetEngine.oversamplingFactor(); }

    /** The engine of channel 0 (left) or 1 (right), read-only. */
    const FetChannel& engine (int channel) const noexcept { return fetEngine.channel (channel); }

private:
    float prepareEngines (double sampleRate, int maximumBlockSize) override;
    void beginSlice (int numSamples) override;
    void processEngines (juce::AudioBuffer<float>& slice, int numSamples, int numChannels) override;
    void bypassed() override;
    bool autogainSuspended() const override;

    FetStereoControls readControls() const;
    FetEngineSettings readEngineSettings() const;

    FetTransientMeters transients;
    FetEngine fetEngine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FetCompProcessor)
};
} // namespace jx::fet
