#pragma once

#include "TapeParameters.h"
#include "plugins/tape/dsp/TapeEngine.h"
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
    The tape plug-in: the frame around TapeEngine (input trim, drive calibration, the machine, the
    dry ring for mix, delta and Match Bypass, the Match residual), then the output gain. While off
    the tape keeps running on a copy of the input, so switching on fades into a machine that never
    stopped.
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

    const TapeMachine& machine() const noexcept { return engine.machine(); }
    double matchResidualDb() const noexcept { return engine.matchResidualDb(); }
    int matchHoldSamples() const noexcept { return engine.matchHoldSamples(); }
    bool isInStandby() const noexcept { return standby; }
    int ringLength() const noexcept { return engine.ringLength(); }

private:
    float prepareEngines (double sampleRate, int maximumBlockSize) override;
    void applyInput (juce::AudioBuffer<float>&, int, int) override {}   // the trim is the engine's
    void processEngines (juce::AudioBuffer<float>& slice, int numSamples, int numChannels) override;
    void applyOutput (juce::AudioBuffer<float>& slice, int numSamples, int numChannels) override;
    void bypassed() override;

    TapeEngineSettings readSettings() const noexcept;
    TapeLawSnapshot takeSnapshot() const noexcept;
    bool snapshotChanged (const TapeLawSnapshot& now) const noexcept;
    void publishTapeMeters() noexcept;

    TapeEngine engine;
    LinearRamp outputRamp;
    TapeLawSnapshot snapshot;
    bool standby = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TapeProcessor)
};
} // namespace jx::tape
