#pragma once

#include "SupplyModel.h"
#include "shell/chassis/ChassisSegment.h"

#include <array>
#include <cstdint>

namespace jx::rack
{
/**
    The rack's side of a chassis frame: creates (or joins) the frame's segment and, once per
    audio block, publishes the rack's heartbeat, frees the slots of units gone silent, sums the
    units' draw and models the shared supply from it (sag, mains ripple, bus-bar drop), and
    records the sag on the 10 ms timeline for units that are out of step with the rack.

    Everything runs on the rack's audio thread. Slot fields come from other processes and are
    treated as untrusted input.
*/
class ChassisHost
{
public:
    ChassisHost() = default;
    ~ChassisHost() { close(); }

    ChassisHost (const ChassisHost&) = delete;
    ChassisHost& operator= (const ChassisHost&) = delete;

    /** Maps the frame's segment, creating it when needed. A segment that exists but does not
        validate is released again (and never written), so the next open retries. */
    bool open (int frame) noexcept;
    bool open (int frame, std::string_view nameSpace) noexcept;

    /** Unmaps; neither frees slots nor clears the header, so units notice by the heartbeat. */
    void close() noexcept;

    bool isMapped() const noexcept { return segment.isOpen(); }

    /** Another process shrank the frame's segment under the rack: it should be closed. */
    bool isLost() const noexcept { return segment.isLost(); }

    void setSampleRate (double rate) noexcept;
    double getSampleRate() const noexcept { return sampleRate; }

    /** Back to an unloaded supply (sag 1, no ripple), as after a frame change. */
    void resetSupply() noexcept;

    /** The rack's controls for this block; crosstalk, character and mains also go to the header. */
    void setSettings (const rack::SupplySettings& settings, int mainsHz) noexcept;

    /** The per-block supply model. position: the rack's timeline position (0 when stopped). */
    void update (int64_t position, bool playing, int blockSize) noexcept;
    void update (int64_t position, bool playing, int blockSize, int64_t nowMs) noexcept;

    double getSagState() const noexcept { return sagState; }
    double getRippleState() const noexcept { return rippleState; }

    /** The mapped segment (only while isMapped()). */
    ChassisHeader& header() const noexcept { return segment.header(); }
    ChassisSlot& slot (int index) const noexcept { return segment.slot (index); }

private:
    void evictSilentUnits (int64_t nowMs) noexcept;
    std::array<double, kChassisSlotCount> slotLoads (int64_t position, bool playing, int blockSize) const noexcept;
    double historicLevel (const ChassisSlot& slot, int64_t position) const noexcept;
    void writeTimeline (int64_t position, int blockSize) noexcept;

    ChassisSegment segment;
    double sampleRate = 48000.0;
    double sagState = 1.0;
    double rippleState = 0.0;
    rack::SupplySettings settings;

    // Owner seen silent on the previous block, per slot. A slot is freed only when the same
    // owner is still silent one block later: a unit that has just won the slot writes its first
    // heartbeat right after its claim, and that claim must survive.
    std::array<uint32_t, kChassisSlotCount> silentOwner {};
};
} // namespace jx::rack
