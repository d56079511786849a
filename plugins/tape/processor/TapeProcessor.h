#pragma once

#include "TapeParameters.h"
#include "plugins/tape/dsp/TapeMachine.h"
#include "shell/dsp/LinearRamp.h"
#include "shell/processor/UnitProcessor.h"

#include <array>

namespace jx::tape
{
/** What re-anchors Match Bypass when it moves: the mode, the input, the transport and the law. */
struct TapeLawSnapshot
{
    int autogain = 0;
    float inputDb = 0.0f;
    bool transport = true;
    std::uint32_t lawBits = 0;
    std::array<float, 8> floats {};
};

/**
    The tape plug-in: input trim and drive calibration around one TapeMachine, a dry ring exactly
    as long as the machine's latency (for mix, delta and the Match Bypass compensation), the slow
    Match residual, output gain and the power fade. While bypassed the tape keeps running on a
    copy of the input, so switching on fades into a machine that never stopped.
*/
class TapeProcessor : public UnitProcessor
{
public:
    TapeProcessor();
    ~TapeProcessor() override;

    TapeLaw readLaw() const noexcept;

    // Meters beyond the frame's in, out and ag: written by the audio thread once per block.
    std::atomic<float> meterFlux { 0.0f };    // 0..1
    std::atomic<float> meterSpeed { 0.0f };   // inches per second
    std::atomic<float> meterWear { 0.0f };    // 0..1
    std::atomic<float> meterIps { 0.0f };     // inches per second

    /** The sample rate, readable from any thread (the editor's probe). */
    std::atomic<double> preparedRate { 48000.0 };

    const TapeMachine& machine() const noexcept { return tape; }
    double matchResidualDb() const noexcept { return residualDb; }
    int matchHoldSamples() const noexcept { return holdCounter; }
    bool isInStandby() const noexcept { return standby; }
    int ringLength() const noexcept { return ringSize; }

private:
    float prepareEngines (double sampleRate, int maximumBlockSize) override;
    void processEngines (juce::AudioBuffer<float>&, int, int) override {}
    void processSlice (juce::AudioBuffer<float>& slice, const BlockTiming& timing) override;
    void bypassed() override;

    TapeLawSnapshot takeSnapshot() const noexcept;
    bool snapshotChanged (const TapeLawSnapshot& now) const noexcept;
    void resetMatch (bool snapGain);
    void runSamples (juce::AudioBuffer<float>& slice, int numSamples, int numChannels);
    void runMatch (juce::AudioBuffer<float>& slice, int numSamples, int numChannels, double inputPower);
    void publishTapeMeters() noexcept;

    TapeMachine tape;
    std::vector<std::array<float, 2>> dryRing;
    std::vector<float> trimRing;
    int ringSize = 0, ringIndex = 0;

    LinearRamp mixRamp, deltaRamp, calRamp, outputRamp, matchEnableRamp;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> trimRamp, matchGainRamp;

    double inputPowerAverage = 1.0e-6, outputPowerAverage = 1.0e-6, residualDb = 0.0;
    float lastMatchFactor = 1.0f;
    int holdCounter = 0;
    TapeLawSnapshot snapshot;
    bool standby = false;
    double rate = 48000.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TapeProcessor)
};
} // namespace jx::tape
