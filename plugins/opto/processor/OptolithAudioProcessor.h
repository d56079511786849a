#pragma once

#include "OptoParameters.h"
#include "plugins/opto/dsp/OptoEngine.h"
#include "shell/processor/UnitProcessor.h"

#include <vector>

namespace jx::opto
{
/**
    The optical compressor: the frame around OptoEngine (two crossfaded model slots of photo-cell
    divider, make-up amplifier and output transformer, with their own mix and autogain), with the
    rack's supply on the amplifier's rail.
*/
class OptolithAudioProcessor : public UnitProcessor
{
public:
    OptolithAudioProcessor();
    ~OptolithAudioProcessor() override;

    // Engine meters: written by the audio thread once per block, read by the editor.
    std::atomic<float> meterTube { 0.0f };     // colour-stage drive, 0..1
    std::atomic<float> meterFlux { 0.0f };     // transformer magnetisation / saturation, 0..1
    std::atomic<float> meterMemory { 0.0f };   // trap charge of the cells, 0..1

    /** Oversampling of the colour stage: 4x below 88.2 kHz, 2x below 176.4 kHz, else none. */
    static int oversamplingExponent (double sampleRate) noexcept { return OptoEngine::oversamplingExponent (sampleRate); }

    /** The slots, read-only (tests and the editor's diagnostics). */
    const OptoSlotPair& getSlots() const noexcept { return engine.slots(); }

    /** Off runs both slots in full even while they are copies of each other (tests compare the
        shared work against it). */
    void setTwinSharing (bool shouldShare) noexcept { engine.setTwinSharing (shouldShare); }

    /** The latency the colour stage's oversampling adds, in host samples. */
    float getOversamplingLatency() const noexcept { return engine.latency(); }

private:
    float prepareEngines (double sampleRate, int maximumBlockSize) override;
    void processEngines (juce::AudioBuffer<float>& slice, int numSamples, int numChannels) override;
    void bypassed() override;
    void completeRestoredState (juce::ValueTree& tree) override;

    OptoEngineSettings readSettings() const noexcept;
    void publishEngineMeters();

    OptoEngine engine;
    std::vector<float> supply;   // the rack's supply, per sample of the slice

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OptolithAudioProcessor)
};
} // namespace jx::opto
