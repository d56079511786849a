#pragma once

#include "ChainTables.h"
#include "plugins/strip/dsp/CompSlot.h"
#include "plugins/strip/dsp/SlotInputTap.h"
#include "plugins/strip/dsp/StageTraces.h"
#include "plugins/strip/dsp/SupplySag.h"
#include "shell/dsp/LinearRamp.h"

namespace jx::clamp
{
/**
    The three compressor slots in one of six orders: a drive fader ahead of and a makeup fader
    behind every slot, crosstalk at the chain input and after every position, and the internal
    supply rail that the three positions load and that sags under them.

    Per block: setSlot for each slot, setSupply, then process (in place, right may be null). The
    rail that process leaves serves the next block's controls. Belongs to one thread; nothing
    allocates after prepare.
*/
class SlotChain
{
public:
    static constexpr double faderSeconds = 0.05;

    /** Prepares the slots, the rail and the traces; returns the chain's latency in samples (the
        sum of the slots', the same whichever engines run and whether they are in or out). Not for
        the audio thread. */
    int prepare (double sampleRate, int maxBlock, int numChannels);

    /** Slot `slot`'s controls and fader targets (linear gains) for the next block. */
    void setSlot (int slot, const strip::CompSlotControls& controls, float driveGain, float makeupGain) noexcept;

    /** Puts slot `slot`'s faders at these gains without a ramp (after prepare). */
    void jumpFaders (int slot, float driveGain, float makeupGain) noexcept;

    /** Crosstalk amount (0..1 is used; more counts as 1), sag depth (0..8) and the draw factor. */
    void setSupply (double bleed, double sag, float draw) noexcept;

    /** numSamples (at most the prepared block) through the slots in the order's sequence.
        inputRepaired: the owner had to repair this block's samples (not numbers, or absurdly
        loud), so engines that learn from overloads forget it. */
    void process (float* left, float* right, int numSamples, int order, bool inputRepaired = false) noexcept;

    /** The internal rail factor the last block left (1 = nominal, never below 0.25). */
    double rail() const noexcept { return supply.rail(); }

    int latency() const noexcept { return latencySamples; }
    int maximumBlock() const noexcept { return maxBlock; }

    /** A slot's input peak of the last block, behind its drive fader (dB, floor -80). */
    float slotInputDb (int slot) const noexcept { return inputDb[(size_t) slot]; }

    const strip::CompSlot& slot (int index) const noexcept { return slots[(size_t) index]; }

    /** Shown each slot's input (slots 0 A, 1 B, 2 C) from the next block on; null for none. Set
        it while the chain is not processing. */
    void setInputTap (strip::SlotInputTap* tap) noexcept { inputTap = tap; }
    const strip::SupplySag& supplySag() const noexcept { return supply; }

private:
    void runPosition (int position, int slot, float* left, float* right, int numSamples) noexcept;

    std::array<strip::CompSlot, numSlots> slots;
    std::array<int, numSlots> engines { 0, 0, 0 };
    std::array<LinearRamp, numSlots> drive, makeup;
    std::array<float, numSlots> inputDb { -80.0f, -80.0f, -80.0f };
    strip::SupplySag supply;
    strip::StageTraces traces;
    strip::SlotInputTap* inputTap = nullptr;
    float drawFactor = 1.0f;
    double sampleRate = 48000.0;
    int maxBlock = 0;
    int latencySamples = 0;
    int repairedSamplesLeft = 0;   // of a repaired block still on its way through the slots
};
} // namespace jx::clamp
