#pragma once

#include "CurveParameters.h"
#include "plugins/ostrel/dsp/CurveEngine.h"
#include "shell/processor/UnitProcessor.h"

namespace jx::ostrel
{
/**
    The curve compressor plug-in: the frame around CurveEngine (two curve channels at twice the
    host rate below 88.2 kHz, with detector and image link, side-chain listen and the transient
    analysis).
*/
class CurveCompProcessor : public UnitProcessor
{
public:
    CurveCompProcessor();
    ~CurveCompProcessor() override;

    /** The curve controls as the engines see them; safe from any thread (reads atomics only). */
    CurveSettings readSettings() const;

    // Engine meters: written by the audio thread once per block, read by the editor.
    std::atomic<float> meterCell { 0.0f };
    std::atomic<float> meterDist { 0.0f };
    std::atomic<float> meterDet { 0.0f };

    /** Transient meters and the attack scope; see TransientMeters for the hand-over rule. */
    const TransientMeters& transientMeters() const noexcept { return transients; }

    float getOversamplingLatency() const noexcept { return curve.latency(); }
    int getOversamplingFactor() const noexcept { return curve.oversamplingFactor(); }

    /** The engine of channel 0 (left) or 1 (right), read-only. */
    const CurveChannel& engine (int channel) const noexcept { return curve.channel (channel); }

private:
    float prepareEngines (double sampleRate, int maximumBlockSize) override;
    void processEngines (juce::AudioBuffer<float>& slice, int numSamples, int numChannels) override;
    void bypassed() override;
    bool autogainSuspended() const override;

    CurveEngineSettings readEngineSettings (int numChannels) const;

    TransientMeters transients;
    CurveEngine curve;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurveCompProcessor)
};
} // namespace jx::ostrel
