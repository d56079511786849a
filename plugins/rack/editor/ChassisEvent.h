#pragma once

#include "plugins/rack/host/ChassisHost.h"

#include <juce_core/juce_core.h>

namespace jx::rack
{
/** How the rack front shows one mounted unit. */
enum class SlotState
{
    empty,
    tape,    // gone, silent for a second, or out of step with the rack: its history stands in
    live,
    idle     // held and fresh, but its transport is not running while the rack is stopped
};

const char* slotStateName (SlotState state) noexcept;

/** What the rack knows about its own transport for the state rule. */
struct RackTransport
{
    bool playing = false;
    int64_t position = -1;
    double sampleRate = 48000.0;
};

/** State of a named slot: tape when its owner is 0 or its heartbeat is 1000 ms old; while the
    rack plays, live only within trunc(sampleRate × 0.1) samples of the rack; while it is stopped,
    live when the unit reports a position and idle when it does not. */
SlotState namedSlotState (uint32_t owner, int64_t heartbeat, int64_t slotPosition,
                          const RackTransport& rack, int64_t nowMs) noexcept;

/** The payload of the "chassis" event: {rail, slots}; `host` null (nothing mapped) gives an
    empty slot array. */
juce::var buildChassisEvent (float rail, const ChassisHost* host, const RackTransport& rack, int64_t nowMs);
} // namespace jx::rack
