#pragma once

namespace jx::strip
{
/**
    Sees what a chain hands each of its slots, block by block, just before the slot runs (after
    any fader in front of it). The chains run without one; a benchmark sets one to record the
    signal a slot really gets, so the slot can be timed alone on exactly that. Called on the
    audio thread: must not allocate or block.
*/
class SlotInputTap
{
public:
    virtual ~SlotInputTap() = default;

    /** Slot `slot` (the chain's own numbering) is about to process these samples; right may be
        null. */
    virtual void slotInput (int slot, const float* left, const float* right, int numSamples) noexcept = 0;
};
} // namespace jx::strip
