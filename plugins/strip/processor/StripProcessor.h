#pragma once

#include "StripCurveProbe.h"
#include "StripParameters.h"
#include "plugins/strip/dsp/AlignedDry.h"
#include "plugins/strip/dsp/AlignedMix.h"
#include "plugins/strip/dsp/ClipGuard.h"
#include "plugins/strip/dsp/CompSlot.h"
#include "plugins/strip/dsp/EqSlot.h"
#include "plugins/strip/dsp/OrderFade.h"
#include "plugins/strip/dsp/PreSlot.h"
#include "plugins/strip/dsp/SlotInputTap.h"
#include "plugins/strip/dsp/StageTraces.h"
#include "plugins/strip/dsp/StripGate.h"
#include "plugins/strip/dsp/SupplySag.h"
#include "plugins/strip/dsp/TiltFilter.h"
#include "shell/processor/UnitProcessor.h"

#include <functional>

namespace jx::strip
{
/** The load a slot puts on the strip's internal rail, per kind of slot. */
struct StageDraw
{
    float idleDraw, levelDraw;
};

/** The rail load of the PRE slot, of the EQ slot for an `eqmodel`, and of the COMP slot for a
    `compmodel` (a model outside the table takes the passive EQ's, or the optical engine's, row). */
StageDraw preStageDraw() noexcept;
StageDraw eqStageDraw (int eqModel) noexcept;
StageDraw compStageDraw (int compModel) noexcept;

/**
    The channel strip "JX Strip": input trim, the rack's interference, a gate, the preamp slot,
    the EQ slot (with the tilt after it) and the compressor slot in the order `eqpos` sets, with
    crosstalk at every stage boundary and an internal supply rail that the three slots load;
    then Match Bypass autogain, a dry/wet mix against the latency-aligned input, the output clip
    guard, the delta monitor, output trim, the five channel utilities and the power fade.

    The latency is the preamp's plus the compressor slot's, whichever engines run and whether the
    slots are in or out: a slot switched out passes its input delayed by its own latency.
*/
class StripProcessor : public UnitProcessor
{
public:
    StripProcessor();
    ~StripProcessor() override;

    /** The three slots' controls from the present parameter values (each read once, through
        cached handles), with the given rail; true when the compressor slot is in. Safe from the
        audio thread and the curve probe's thread at once. */
    bool readControls (PreSlot::Controls& pre, EqSlot::Controls& eq, CompSlot::Controls& comp, float rail) const noexcept;

    /** What the curve probe calls: the EQ and compressor records at rail 1. */
    StripCurveProbe::ReadControls probeControlsReader() const;

    /** The host's rate of the last prepare (48 kHz before), for the probe's own thread. */
    double probeSampleRate() const noexcept { return sharedRate.load (std::memory_order_relaxed); }

    // Meters beyond the frame's (meterIn, meterOut, meterGr = the compressor slot's gain
    // reduction, meterAutogain, supplyGain); written once a block by the audio thread.
    std::atomic<float> internalRail { 1.0f };   // the internal supply rail factor
    std::atomic<float> clipAvgDb { 0.0f };      // clip guard average reduction
    std::atomic<float> clipPeakDb { 0.0f };     // clip guard peak reduction
    std::atomic<float> preStress { 0.0f };      // preamp stress peak of the block
    std::atomic<float> preFlux { 0.0f };        // preamp core magnetisation, fraction of saturation

    /** The curve probe the editor enables while it is open. */
    StripCurveProbe& curveProbe() noexcept { return *probe; }

    /** Shows each slot's input (0 PRE, 1 EQ, 2 COMP) to `tap` (for benchmarks); set it while no
        block is processed. */
    void setSlotInputTap (SlotInputTap* tap) noexcept { inputTap = tap; }

    // The chain's state, read-only, for tests.
    const OrderFade& orderFade() const noexcept { return order; }
    const CompSlot& compressorSlot() const noexcept { return compSlot; }
    const EqSlot& equaliserSlot() const noexcept { return eqSlot; }
    const PreSlot& preampSlot() const noexcept { return preSlot; }

private:
    float prepareEngines (double sampleRate, int maximumBlockSize) override;
    void processSlice (juce::AudioBuffer<float>& slice, const BlockTiming& timing) override;
    void processEngines (juce::AudioBuffer<float>& slice, int numSamples, int numChannels) override;
    double chassisDraw() const override;
    void bypassed() override;
    AutogainReference autogainReference() const override;

    void configureSlots (float rail);
    void loadSupplyStages (int chainOrder) noexcept;
    void runChain (float* left, float* right, int numSamples, int chainOrder) noexcept;
    void runEqStage (float* left, float* right, int numSamples) noexcept;
    void runCompStage (float* left, float* right, int numSamples) noexcept;
    void runRail (int numSamples) noexcept;
    void runClipGuard (float* left, float* right, int numSamples) noexcept;
    void runUtilities (float* left, float* right, int numSamples) noexcept;
    void storeSlotMeters() noexcept;
    void tapInput (int slot, const float* left, const float* right, int numSamples) noexcept;
    float gainStagesDb() const noexcept;

    std::atomic<double> sharedRate { 48000.0 };

    PreSlot preSlot;
    EqSlot eqSlot;
    CompSlot compSlot;
    SupplySag supplySag;
    OrderFade order;
    AlignedDry alignedDry;
    StageTraces stageTraces;
    TiltFilter tilt;
    ClipGuard clipGuard;
    StripGate gate;
    SlotInputTap* inputTap = nullptr;
    bool clipWasOn = false;
    int channelCount = 2;

    AlignedMix alignedMix;
    LinearRamp tiltRamp, clipRamp;
    LinearRamp compDriveRamp, compMakeupRamp, preLevelRamp;
    LinearRamp phaseRamp, swapRamp, muteLeftRamp, muteRightRamp, monoRamp;

    // Last, so that it stops first: its thread reads the parameters and calls readControls.
    std::unique_ptr<StripCurveProbe> probe;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StripProcessor)
};
} // namespace jx::strip
