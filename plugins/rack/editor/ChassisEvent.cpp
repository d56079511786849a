/*
 * Builds the data behind the rack front: the rail value and, when a host is mapped, one entry per
 * rack position. buildChassisEvent looks up the slot mounted at a position, and mountedSlot reads
 * its fields and asks namedSlotState whether the unit is live, idle or shown as tape. Nothing is
 * kept between calls, so the caller supplies the transport and the current time.
 */
#include "ChassisEvent.h"

#include "shell/chassis/ChassisShared.h"
#include "plugins/rack/host/SlotText.h"

namespace jx::rack
{
namespace
{
    using chassis::load;

    // Carries the same five properties as a mounted slot, so the reader needs no special case for
    // a gap.
    juce::var emptySlot()
    {
        auto* slot = new juce::DynamicObject();
        slot->setProperty ("name", juce::String());
        slot->setProperty ("track", juce::String());
        slot->setProperty ("color", 0);
        slot->setProperty ("state", slotStateName (SlotState::empty));
        slot->setProperty ("draw", 0.0);
        return juce::var (slot);
    }

    juce::var mountedSlot (const ChassisSlot& s, const RackTransport& rack, int64_t nowMs)
    {
        const auto name = readSlotText (s.typeName, kChassisTypeNameSize);
        auto* slot = new juce::DynamicObject();
        slot->setProperty ("name", juce::String::fromUTF8 (name.c_str()));
        slot->setProperty ("track", juce::String::fromUTF8 (readSlotText (s.trackName, kChassisTrackNameSize).c_str()));
        slot->setProperty ("color", (juce::int64) load (s.trackColour));

        if (name.empty())
        {
            slot->setProperty ("state", slotStateName (SlotState::empty));
            slot->setProperty ("draw", 0.0);
        }
        else
        {
            const auto state = namedSlotState (load (s.owner), load (s.heartbeat), load (s.position), rack, nowMs);
            slot->setProperty ("state", slotStateName (state));
            slot->setProperty ("draw", boundedInput (load (s.level), 1.0));
        }

        return juce::var (slot);
    }
} // namespace

const char* slotStateName (SlotState state) noexcept
{
    switch (state)
    {
        case SlotState::tape: return "tape";
        case SlotState::live: return "live";
        case SlotState::idle: return "idle";
        case SlotState::empty: break;
    }
    return "empty";
}

SlotState namedSlotState (uint32_t owner, int64_t heartbeat, int64_t slotPosition,
                          const RackTransport& rack, int64_t nowMs) noexcept
{
    // The limit is one less than the alive time, so with 1000 ms a heartbeat 999 ms old passes and
    // one 1000 ms old is tape.
    if (owner == 0 || ! withinSamples (heartbeat, nowMs, kChassisHostAliveMs - 1))
        return SlotState::tape;

    if (rack.playing)
    {
        // A tenth of a second, 4800 samples at 48000 Hz. An implausible rate leaves no tolerance.
        const auto tolerance = isPlausibleSampleRate (rack.sampleRate) ? int64_t (rack.sampleRate * 0.1) : 0;
        // A position of -1 means none and is ruled out first, since the rack's own position can
        // also be -1 and the two would match.
        return slotPosition != -1 && withinSamples (slotPosition, rack.position, tolerance) ? SlotState::live
                                                                                              : SlotState::tape;
    }

    return slotPosition != -1 ? SlotState::live : SlotState::idle;
}

juce::var buildChassisEvent (float rail, const ChassisHost* host, const RackTransport& rack, int64_t nowMs)
{
    auto* event = new juce::DynamicObject();
    event->setProperty ("rail", std::isfinite (rail) ? (double) rail : 1.0);

    juce::Array<juce::var> slots;

    if (host != nullptr && host->isMapped())
    {
        for (int p = 0; p < kChassisRackPositions; ++p)
        {
            // rackOrder maps a position to a slot index. It is loaded once so that the value
            // checked is the value used, and an index out of range still adds an entry, which
            // keeps later positions in place.
            const auto index = load (host->header().rackOrder[p]);
            slots.add (index >= 0 && index < kChassisSlotCount ? mountedSlot (host->slot (index), rack, nowMs)
                                                               : emptySlot());
        }
    }

    event->setProperty ("slots", slots);
    return juce::var (event);
}
} // namespace jx::rack
