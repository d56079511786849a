#pragma once

#include "shell/chassis/ChassisSegment.h"
#include "shell/chassis/ChassisShared.h"
#include "shell/platform/Clock.h"

#include <initializer_list>
#include <string>

namespace jx::test
{
// A namespace no other test process uses (at most 12 characters, so all of it reaches the name).
std::string uniqueNamespace();

// The rack's side of one frame, written directly: a test plays the host.
class FakeRack
{
public:
    explicit FakeRack (std::string nameSpace, int frame = 1);

    ChassisHeader& header() const { return segment.header(); }
    ChassisSlot& slot (int index) const { return segment.slot (index); }
    const std::string& nameSpace() const { return ns; }
    int frame() const { return frameNumber; }
    bool isOpen() const { return segment.isOpen(); }
    bool isLost() const { return segment.isLost(); }
    ChassisSegment::Outcome outcome() const { return openOutcome; }

    // A live rack at unity: fresh heartbeat, stopped, sag 1, no crosstalk, no ripple, no drop.
    void runIdle();
    void beat(); // fresh heartbeat only
    void setOrder (std::initializer_list<int> slots); // positions 0.. in order, the rest empty
    void close() { segment.close(); }

private:
    std::string ns;
    int frameNumber;
    ChassisSegment segment;
    ChassisSegment::Outcome openOutcome;
};
} // namespace jx::test
