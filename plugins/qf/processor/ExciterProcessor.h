#pragma once

#include "ExciterParameters.h"
#include "plugins/qf/dsp/ExciterEngine.h"
#include "shell/dsp/LinearRamp.h"
#include "shell/processor/UnitProcessor.h"

namespace jx::qf
{
/**
    The exciter plug-in: the frame around ExciterEngine (two exciter channels at twice the host
    rate below 88.2 kHz), with a Match gain computed from the controls alone (no level
    measurement) and applied in dB through a slow ramp in the output stage.
*/
class ExciterProcessor : public UnitProcessor
{
public:
    ExciterProcessor();
    ~ExciterProcessor() override;

    double getTailLengthSeconds() const override { return 0.5; }

    /** The controls as the channels see them; safe from any thread (reads atomics only). */
    ExciterConfig readConfig() const;

    /** The Match gain in dB for a configuration and an input gain in dB. */
    static double matchGainDb (const ExciterConfig& config, double inputDb) noexcept;

    // Meters beside the frame's in, out, gr (girth), autogain (Match) and supply gain (rail).
    std::atomic<float> meterSide { -60.0f };    // injected sideband relative to the input, dB
    std::atomic<float> meterStress { 0.0f };    // generator stress, 0..3

    float getOversamplingLatency() const noexcept { return engine.latency(); }
    int getOversamplingFactor() const noexcept { return engine.oversamplingFactor(); }
    const ExciterChannel& channel (int index) const noexcept { return engine.channel (index); }

private:
    float prepareEngines (double sampleRate, int maximumBlockSize) override;
    void processEngines (juce::AudioBuffer<float>& slice, int numSamples, int numChannels) override;
    void beginSlice (int numSamples) override;
    void applyOutput (juce::AudioBuffer<float>& slice, int numSamples, int numChannels) override;
    void bypassed() override;


    ExciterEngine engine;
    LinearRamp outputRamp, matchRampDb;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExciterProcessor)
};
} // namespace jx::qf
