#pragma once

#include "ClampParameters.h"
#include "plugins/clamp/dsp/SlotChain.h"
#include "plugins/strip/dsp/AlignedDry.h"
#include "plugins/strip/dsp/AlignedMix.h"
#include "plugins/strip/dsp/OrderFade.h"
#include "shell/processor/UnitProcessor.h"

#include <memory>

namespace jx::clamp
{
class ClampCurveProbe;

/**
    The three-slot compressor "JX Clamp": three compressor slots in one of six orders (SlotChain)
    inside the unit frame - input trim, a latency-aligned dry signal for the mix, the delta
    monitor and the order change (which dips to that dry signal and back), autogain that matches
    the untouched input's loudness, output trim and the power fade. Owns the curve probe that
    measures each slot's transfer for the page.
*/
class ClampProcessor : public UnitProcessor
{
public:
    ClampProcessor();
    ~ClampProcessor() override;

    /** Fills one slot's controls (0 A, 1 B, 2 C) from the live parameters, with this rail factor;
        any thread, no lookups by name. */
    void readControls (int slot, strip::CompSlotControls& controls, float rail) const noexcept;

    /** The probe that measures the slots' transfer curves for the page. */
    ClampCurveProbe& getProbe() noexcept { return *probe; }

    /** The chain as the audio thread left it (for tests). */
    const SlotChain& getChain() const noexcept { return chain; }

    /** Shows each slot's input to `tap` (for benchmarks); set it while no block is processed. */
    void setSlotInputTap (strip::SlotInputTap* tap) noexcept { chain.setInputTap (tap); }

    /** The order the chain runs now: "order" takes effect through a dip to dry. */
    const strip::OrderFade& getOrderFade() const noexcept { return orderFade; }

    // Meters beyond the frame's: written by the audio thread once per block, read by the editor.
    std::array<std::atomic<float>, numSlots> slotGrDb { 0.0f, 0.0f, 0.0f };       // dB, positive
    std::array<std::atomic<float>, numSlots> slotInputDb { -80.0f, -80.0f, -80.0f };   // behind the drive fader
    std::atomic<float> internalRail { 1.0f };

private:
    float prepareEngines (double sampleRate, int maximumBlockSize) override;
    void processEngines (juce::AudioBuffer<float>& slice, int numSamples, int numChannels) override;
    void processSlice (juce::AudioBuffer<float>& slice, const BlockTiming& timing) override;

    /** The chassis exchange: the draw is the "draw" factor times the three engines' idle loads. */
    void exchangeSupply (const BlockTiming& timing);
    void meterPoweredOff (const juce::AudioBuffer<float>& slice, int numSamples);
    void configureChain (float railFactor);
    void runChain (juce::AudioBuffer<float>& slice, int numSamples, int numChannels);
    void matchLoudness (juce::AudioBuffer<float>& slice, int numSamples, int numChannels);
    void mixAndDelta (juce::AudioBuffer<float>& slice, int numSamples, int numChannels);

    /** The net gain of every slot's drive and makeup fader: what the delta monitor dials out. */
    float fadersGain() const noexcept;
    /** The mix as a wet share, 0..1. */
    float wetShare() const noexcept;

    SlotChain chain;
    strip::AlignedDry alignedDry;
    strip::OrderFade orderFade;
    strip::AlignedMix alignedMix;
    std::atomic<double> probeRate { 0.0 };
    std::unique_ptr<ClampCurveProbe> probe;   // last: it reads the parameters and the rate

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClampProcessor)
};
} // namespace jx::clamp
