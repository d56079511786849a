#pragma once

#include "EchoParameters.h"
#include "plugins/echo/dsp/EchoEngine.h"
#include "shell/processor/UnitProcessor.h"
#include "shell/processor/WetSum.h"

namespace jx::echo
{
/**
    The tape echo plug-in: the tape loop with its spring tank inside the unit frame. The engine
    returns only the wet signal, which is added to the input-trimmed program at unity; the
    output trim scales both.
*/
class EchoProcessor : public UnitProcessor
{
public:
    EchoProcessor();
    ~EchoProcessor() override;

    /** The controls as the engine sees them; safe from any thread (reads atomics only). */
    EchoSettings readSettings() const;

    // Meters beside the frame's in, out and supply gain (rail).
    std::atomic<float> meterIps { 0.0f };
    std::atomic<float> meterMotor { 0.5f };
    std::atomic<float> meterGain { 0.0f };
    std::atomic<float> meterSat { 0.0f };
    std::atomic<float> meterSplice { 0.0f };
    std::atomic<float> meterGhost { -120.0f };
    std::atomic<float> meterSpring { 0.0f };

    const EchoEngine& getEngine() const noexcept { return engine; }

private:
    float prepareEngines (double sampleRate, int maximumBlockSize) override;
    void beginSlice (int numSamples) override;
    void processEngines (juce::AudioBuffer<float>& slice, int numSamples, int numChannels) override;
    void bypassed() override;

    EchoEngine engine;
    WetSum wet;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EchoProcessor)
};
} // namespace jx::echo
