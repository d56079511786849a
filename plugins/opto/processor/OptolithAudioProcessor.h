#pragma once

#include "OptoParameters.h"
#include "OptoSlotPair.h"
#include "shell/processor/UnitProcessor.h"

#include <vector>

namespace jx::opto
{
/**
    The optical compressor: a photo-cell divider at the host rate feeding a make-up amplifier and
    output transformer that alone run oversampled, in two crossfaded model slots, with a tilted
    side chain, linked or dual-mono cells, per-slot autogain, and the rack's supply on the
    amplifier's rail.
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
    static int oversamplingExponent (double sampleRate) noexcept;

    /** The slots, read-only (tests and the editor's diagnostics). */
    const OptoSlotPair& getSlots() const noexcept { return slots; }

    /** Off runs both slots in full even while they are copies of each other (tests compare the
        shared work against it). */
    void setTwinSharing (bool shouldShare) noexcept { slots.setTwinSharing (shouldShare); }

    /** The latency the colour stage's oversampling adds, in host samples. */
    float getOversamplingLatency() const noexcept { return oversamplingLatency; }

private:
    float prepareEngines (double sampleRate, int maximumBlockSize) override;
    void processSlice (juce::AudioBuffer<float>& slice, const BlockTiming& timing) override;
    // The slots carry their own mix and autogain, so processSlice runs them in its own order.
    void processEngines (juce::AudioBuffer<float>&, int, int) override {}
    void bypassed() override;
    void completeRestoredState (juce::ValueTree& tree) override;

    OptoSlotSettings requestedSettings() const noexcept;
    void updateControls();
    void runCells (int numSamples, int numChannels);
    void runColour (int numSamples, int numChannels);
    void driveIntoStages (int slot, juce::dsp::AudioBlock<float>& up, int numSamples);
    void updateRail (int numSamples);
    void publishEngineMeters (const SlotMeterBlend& blend, int numChannels);

    OptoSlotPair slots;
    float oversamplingLatency = 0.0f;

    juce::LinearSmoothedValue<float> driveGain, peakReductionGain, linkAmount, calibration;
    std::array<juce::LinearSmoothedValue<float>, 2> slotCalibration;

    std::vector<float> rippleGain, rail, railInverse;
    std::array<std::vector<float>, 2> stageInto, stageOutOf;   // each slot's stage gains per oversampled sample

    // The slots' models as they were before a block with broken samples, which they forget.
    std::array<OptoSlotModel, 2> beforeRepairedBlock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OptolithAudioProcessor)
};
} // namespace jx::opto
