#pragma once

#include "OptoSlot.h"

#include <array>

namespace jx::opto
{
/** How the meters blend the two slots over one block: (1 - w) x slot a + w x slot b. */
struct SlotMeterBlend
{
    float w = 1.0f;
    int a = 0, b = 0;

    template <typename Value>
    double blend (Value&& valueOf) const
    {
        return (1.0 - w) * valueOf (a) + w * valueOf (b);
    }
};

/** The autogain modes of the "autogain" choice. */
enum class OptoAutogainMode { off = 0, grFollow = 1, matchBypass = 2 };

/**
    The two model slots and which of them is heard: a change of settings builds the other slot
    from the heard one and crossfades to it over 30 ms, handing the outgoing slot's loudness to
    the incoming one. Both slots always run; while both still hold the very state they were
    prepared with (no setting has changed since), the second is a copy of the first, so the
    work is done once and its results copied (see runsTwins()).
*/
class OptoSlotPair
{
public:
    static constexpr double fadeSeconds = 0.03;

    /** Prepares both slots and builds both for the settings, slot 0 heard; returns the latency. */
    float prepare (double sampleRate, int exponent, int maximumBlockSize, float mixPercent,
                   const OptoSlotSettings& settings);

    /** Both slots back to rest and built for the settings, slot 0 heard; no allocation. */
    void restart (const OptoSlotSettings& settings) noexcept;

    /** Once per block before the audio work: starts, reverses or retargets a crossfade. */
    void select (const OptoSlotSettings& settings) noexcept;

    /** Once per block after the colour path: per-slot autogain (with the hand-over to an
        incoming slot), applied to each slot's work channels. dryPower is the untouched input's. */
    void updateAutogain (int numSamples, int numChannels, OptoAutogainMode mode, double dryPower) noexcept;

    /** The heard slot, or the blend of two, into the block; advances the fade. */
    SlotMeterBlend crossfade (float* const* block, int numSamples, int numChannels) noexcept;

    OptoSlot& operator[] (int index) noexcept { return slots[(size_t) index]; }
    const OptoSlot& operator[] (int index) const noexcept { return slots[(size_t) index]; }

    int getFadeFrom() const noexcept { return fadeFrom; }
    int getFadeTo() const noexcept { return fadeTo; }
    int getActiveSlot() const noexcept { return activeSlot; }
    float getFadePosition() const noexcept { return fadePosition; }
    bool isFading() const noexcept { return fadeFrom != fadeTo && fadePosition < 1.0f; }

    /** True while slot 1 is a sample-for-sample copy of slot 0 (from preparation until the first
        change of settings): the owner then runs slot 0's cells and colour stages only and
        copies their results and state into slot 1. */
    bool runsTwins() const noexcept { return twins && shareTwins; }

    /** Lets the owner share the twins' work (on by default); off runs both slots in full, the
        reference the sharing must match bit for bit. Takes effect at the next preparation. */
    void setTwinSharing (bool shouldShare) noexcept { shareTwins = shouldShare; }

private:
    /** Copies the source's model into the target (source < 0: none), stores the settings and the
        unit constants; with reset the target's autogain starts afresh and it is `fresh` when it
        came from a source. */
    void rebuildSlot (int target, int source, const OptoSlotSettings& settings, bool reset) noexcept;
    void build (const OptoSlotSettings& settings) noexcept;

    std::array<OptoSlot, 2> slots;
    int fadeFrom = 0, fadeTo = 0, activeSlot = 0;
    float fadePosition = 1.0f;
    double fadeIncrement = 1.0;
    double sampleRate = 48000.0;
    bool twins = false, shareTwins = true;
};
} // namespace jx::opto
