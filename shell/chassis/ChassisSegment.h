#pragma once

#include "shell/chassis/ChassisFormat.h"
#include "shell/platform/SharedMemory.h"

#include <string_view>

namespace jx
{
// The mapped segment of one chassis frame: the single place that creates, opens, validates and
// releases it, for the rack (create or open) and for units (open an existing, valid one).
class ChassisSegment
{
public:
    using Outcome = SharedMemory::Outcome;

    // Rack side: creates the frame's segment (header initialised, magic written last) or opens
    // the one that already exists, unchanged. The view stays mapped even when it is not valid.
    Outcome createOrOpen (int frame) noexcept;
    Outcome createOrOpen (int frame, std::string_view nameSpace) noexcept;

    // Unit side: opens the frame's segment and keeps it only when it is valid.
    bool openExisting (int frame) noexcept;
    bool openExisting (int frame, std::string_view nameSpace) noexcept;

    void close() noexcept { memory.close(); }

    bool isOpen() const noexcept { return memory.isOpen(); }

    // Magic, version and size as the current format expects, on a mapping still shared.
    bool isValid() const noexcept;

    // Another process shrank the segment under this view; it should be closed.
    bool isLost() const noexcept { return memory.isLost(); }

    ChassisSegmentLayout& layout() const noexcept { return *static_cast<ChassisSegmentLayout*> (memory.data()); }
    ChassisHeader& header() const noexcept { return layout().header; }
    ChassisSlot& slot (int index) const noexcept { return layout().slots[index]; }

private:
    void initialiseHeader() noexcept;

    SharedMemory memory;
};
} // namespace jx
