/*
 * Manages the shared-memory mapping through which a rack and its units exchange one chassis
 * frame's data. Both sides derive the same segment name from the frame number and namespace; the
 * overloads without a namespace use chassisNamespace(). The rack's call fills in the header when
 * it has just created the segment, and a unit's call keeps the mapping only if that header
 * validates.
 */
#include "shell/chassis/ChassisSegment.h"

#include "shell/chassis/ChassisShared.h"

namespace jx
{
ChassisSegment::Outcome ChassisSegment::createOrOpen (int frame) noexcept
{
    return createOrOpen (frame, chassisNamespace());
}

ChassisSegment::Outcome ChassisSegment::createOrOpen (int frame, std::string_view nameSpace) noexcept
{
    wchar_t name[kChassisNameCapacity];
    formatChassisName (name, kChassisNameCapacity, frame, nameSpace);
    const auto outcome = memory.createOrOpen (name, kChassisSegmentSize);
    // A segment that already existed keeps its header, since other processes may be using its
    // values.
    if (outcome == Outcome::created)
        initialiseHeader();
    return outcome;
}

bool ChassisSegment::openExisting (int frame) noexcept
{
    return openExisting (frame, chassisNamespace());
}

bool ChassisSegment::openExisting (int frame, std::string_view nameSpace) noexcept
{
    wchar_t name[kChassisNameCapacity];
    formatChassisName (name, kChassisNameCapacity, frame, nameSpace);
    if (! memory.openExisting (name, kChassisSegmentSize))
        return false;
    if (isValid())
        return true;
    // A unit that arrives before magic is written ends up here, closed, and can try again later.
    memory.close();
    return false;
}

bool ChassisSegment::isValid() const noexcept
{
    if (! memory.isOpen() || memory.isLost())
        return false;
    // The mapping check comes first because header() dereferences the mapped address. The acquire
    // load of magic pairs with the release store in initialiseHeader().
    const auto& h = header();
    return chassis::load (h.magic, std::memory_order_acquire) == kChassisMagic && chassis::load (h.version) == kChassisVersion
        && chassis::load (h.size) == kChassisSegmentSize;
}

// A new segment arrives zero-filled; magic goes last so no reader validates a half-written header.
// sagGain starts at unity: a unit that sees the rack's first heartbeat must never read a gain of 0.
void ChassisSegment::initialiseHeader() noexcept
{
    auto& h = header();
    chassis::store (h.sagGain, 1.0f);
    chassis::store (h.version, kChassisVersion);
    chassis::store (h.size, uint32_t (kChassisSegmentSize));
    for (auto& entry : h.rackOrder)
        chassis::store (entry, int32_t (-1));
    chassis::store (h.hostPosition, int64_t (-1));
    chassis::store (h.magic, kChassisMagic, std::memory_order_release);
}
} // namespace jx
