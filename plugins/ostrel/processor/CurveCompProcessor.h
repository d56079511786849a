#pragma once

#include "CurveParameters.h"
#include "plugins/ostrel/dsp/CurveChannel.h"
#include "shell/dsp/LinearRamp.h"
#include "shell/dsp/TransientAnalysis.h"
#include "shell/processor/Oversampler.h"
#include "shell/processor/UnitProcessor.h"

namespace jx::ostrel
{
/**
    The curve compressor plug-in: two curve channels at twice the host rate below 88.2 kHz, with
    detector and image link, side-chain listen and the transient analysis, inside the unit block
    frame.
*/
class CurveCompProcessor : public UnitProcessor
{
public:
    CurveCompProcessor();
    ~CurveCompProcessor() override;

    /** The curve controls as the engines see them; safe from any thread (reads atomics only). */
    CurveSettings readSettings() const;

    /** Hands the unit's tolerances to both channels when unit or pair drift moved. */
    void applyUnitTolerances();

    // Engine meters: written by the audio thread once per block, read by the editor.
    std::atomic<float> meterCell { 0.0f };
    std::atomic<float> meterDist { 0.0f };
    std::atomic<float> meterDet { 0.0f };

    /** Transient meters and the attack scope; see TransientMeters for the hand-over rule. */
    const TransientMeters& transientMeters() const noexcept { return transients; }

    float getOversamplingLatency() const noexcept { return oversampler.latency(); }
    int getOversamplingFactor() const noexcept { return oversampler.factor(); }

    /** The engine of channel 0 (left) or 1 (right), read-only. */
    const CurveChannel& engine (int channel) const noexcept { return channel == 0 ? left : right; }

private:
    float prepareEngines (double sampleRate, int maximumBlockSize) override;
    void beginSlice (int numSamples) override;
    void inputTrimmed (const juce::AudioBuffer<float>& slice, int numSamples) override;
    void processEngines (juce::AudioBuffer<float>& slice, int numSamples, int numChannels) override;
    void bypassed() override;
    bool autogainSuspended() const override;

    void updateChannels();
    void runEngines (float* l, float* r, int numSamples);
    void storeMeters();

    TransientMeters transients;
    CurveChannel left, right;
    Oversampler oversampler;
    TransientAnalysis transientAnalysis;
    LinearRamp calibration { 1.0f }, listen { 0.0f };
    bool imageLinked = false;
    int lastUnit = 0;
    float lastPair = -1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurveCompProcessor)
};
} // namespace jx::ostrel
