// Several processes on one frame: the rack side and units in peer processes, this process
// looking into the segment or playing a unit itself.

#include "shell/chassis/ChassisClient.h"
#include "shell/platform/SharedMemoryName.h"

#include "ChassisTestSupport.h"
#include "PeerProcess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <numbers>
#include <set>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace jx
{
namespace
{
using chassis::load;
using chassis::store;
using test::PeerProcess;

// The defaults are values no valid reply contains. Slot -2 in particular differs from -1, which a
// unit without a slot reports.
struct UnitReply
{
    double gain = -1.0;
    int slot = -2;
};

// sscanf stops at the first mismatch, so a malformed reply leaves the remaining defaults in place
// and fails the caller's checks.
UnitReply parseUpdate (const std::string& reply)
{
    UnitReply parsed;
    std::sscanf (reply.c_str(), "gain %lf slot %d", &parsed.gain, &parsed.slot);
    return parsed;
}

class ChassisCrossProcessTest : public ::testing::Test
{
protected:
    // Starts a peer process with a prepared unit that has not claimed a slot yet. An empty
    // inNamespace means the fixture's own. The type goes last in the command because it contains a
    // space.
    std::unique_ptr<PeerProcess> startUnit (const std::string& type, const std::string& inNamespace = {})
    {
        auto peer = std::make_unique<PeerProcess> (inNamespace.empty() ? ns : inNamespace);
        EXPECT_TRUE (peer->isRunning());
        EXPECT_EQ (peer->send ("prepare 48000 0.3 0.4 0.5 -66 " + type), "ok");
        return peer;
    }

    // The expected reply tells whether this rack made the segment ("created") or joined one
    // already there ("existed").
    std::unique_ptr<PeerProcess> startHost (const std::string& expected = "created")
    {
        auto peer = std::make_unique<PeerProcess> (ns);
        EXPECT_EQ (peer->send ("host 1"), expected);
        return peer;
    }

    // Builds the name for frame 1 and opens it without O_CREAT, so looking cannot bring the
    // segment into being. The descriptor is closed at once and leaves no mapping behind.
    bool segmentNameExists() const
    {
        wchar_t name[kChassisNameCapacity];
        formatChassisName (name, kChassisNameCapacity, 1, ns);
        char posix[platform::kSharedMemoryNameCapacity];
        platform::makeSharedMemoryName (name, posix, sizeof (posix));
        const int fd = shm_open (posix, O_RDONLY, 0);
        if (fd < 0)
            return false;
        close (fd);
        return true;
    }

    // Plays the rack's part through a view: sets the sag gain and renews the heartbeat. The rack
    // counts as alive for under a second afterwards, so call this shortly before the update that
    // relies on it.
    void liveRack (ChassisSegment& view, float sag)
    {
        auto& h = view.header();
        store (h.sagGain, sag);
        store (h.hostHeartbeat, platform::tickMilliseconds());
    }

    std::string ns = test::uniqueNamespace();
};

TEST_F (ChassisCrossProcessTest, SecondRackFindsTheExistingFrame)
{
    auto first = startHost ("created");
    auto second = startHost ("existed");

    ChassisSegment view;
    ASSERT_TRUE (view.openExisting (1, ns));
    EXPECT_TRUE (view.isValid());
    for (const auto entry : view.header().rackOrder)
        EXPECT_EQ (entry, -1);
    EXPECT_EQ (view.header().hostPosition, -1);
}

// With one unit more than there are slots, exactly one has to go without, and it inherits the slot
// of the first unit to leave.
TEST_F (ChassisCrossProcessTest, UnitsClaimDistinctSlotsAndFreeThemOnExit)
{
    auto host = startHost();
    std::vector<std::unique_ptr<PeerProcess>> units;
    for (int i = 0; i < kChassisSlotCount + 1; ++i)
        units.push_back (startUnit (i % 2 == 0 ? "JX FET" : "JX Opto"));

    for (auto& unit : units) // all at once: the claims race
        unit->post ("update -1 0 1");
    std::set<int> slots;
    int unslotted = -1;
    for (size_t i = 0; i < units.size(); ++i)
    {
        const auto reply = parseUpdate (units[i]->reply());
        EXPECT_EQ (reply.gain, 1.0);
        if (reply.slot < 0)
            unslotted = int (i);
        else
            EXPECT_TRUE (slots.insert (reply.slot).second) << "slot " << reply.slot << " claimed twice";
    }
    ASSERT_EQ (slots.size(), size_t (kChassisSlotCount));
    ASSERT_GE (unslotted, 0);

    ChassisSegment view;
    ASSERT_TRUE (view.openExisting (1, ns));
    const int64_t now = platform::tickMilliseconds();
    for (int s = 0; s < kChassisSlotCount; ++s)
    {
        EXPECT_NE (load (view.slot (s).owner), 0u);
        EXPECT_LT (std::llabs (load (view.slot (s).heartbeat) - now), 1000); // one clock for all processes
    }

    // A unit that ends frees its slot; the waiting one takes it on its next block.
    const size_t leaving = unslotted == 0 ? 1 : 0;
    const int freed = parseUpdate (units[leaving]->send ("update -1 0 1")).slot;
    ASSERT_TRUE (units[leaving]->quit());
    EXPECT_EQ (load (view.slot (freed).owner), 0u);

    // The sag gain of 0.6 shows that the waiting unit not only took the slot but also follows the
    // rack in the same block.
    liveRack (view, 0.6f);
    const auto reclaimed = parseUpdate (units[size_t (unslotted)]->send ("update -1 0 1"));
    EXPECT_EQ (reclaimed.slot, freed);
    EXPECT_FLOAT_EQ (float (reclaimed.gain), 0.6f);
}

TEST_F (ChassisCrossProcessTest, RingEntriesAndCrosstalkCrossTheProcessBoundary)
{
    auto host = startHost();
    auto talker = startUnit ("JX Mu");
    ASSERT_EQ (parseUpdate (talker->send ("update 48000 1 1")).slot, 0);
    ASSERT_EQ (talker->send ("publish 2500 0.5 3000"), "ok");

    ChassisSegment view;
    ASSERT_TRUE (view.openExisting (1, ns));
    const auto& talkerSlot = view.slot (0);
    ASSERT_EQ (load (talkerSlot.lastRingEntry), 2);
    const uint32_t counts[] = { 1024, 1024, 452 };
    for (int e = 0; e < 3; ++e)
    {
        // Sequence 2 means written once and complete. The positions are 48000, 49024 and 50048.
        EXPECT_EQ (load (talkerSlot.ring[e].sequence), 2u);
        EXPECT_EQ (load (talkerSlot.ring[e].count), counts[e]);
        EXPECT_EQ (load (talkerSlot.ring[e].position), 48000 + 1024 * e);
    }

    ChassisClient listener (ns);
    listener.prepare (48000.0, "JX FET", 0.3f, 0.4f, 0.5f, -66.0f);
    liveRack (view, 1.0f);
    store (view.header().crosstalk, 1.0f);
    // 50048 is where the newest entry starts, so the listener is in step and reads that entry
    // rather than falling back to noise.
    listener.update (50048, true, 1.0);
    ASSERT_EQ (listener.getSlotIndex(), 1);
    store (view.header().rackOrder[0], int32_t (0));
    store (view.header().rackOrder[1], int32_t (1));

    constexpr int kBlock = 256;
    std::vector<float> left (kBlock, 0.0f), right (kBlock, 0.0f);
    listener.injectInterference (left.data(), right.data(), kBlock);

    // The expected values start from the samples in the segment, since the signal was generated in
    // the other process.
    const auto& entry = talkerSlot.ring[2];
    // Two occupied slots divide the full -25 dB gain by 3.
    const double gain = crosstalkGain (1.0, 2);
    const double coeff = 1.0 - std::exp (-2.0 * std::numbers::pi * 1500.0 / 48000.0);
    double lowLeft = 0.0, lowRight = 0.0;
    double energy = 0.0;
    for (int k = 0; k < kBlock; ++k)
    {
        const double xL = entry.left[k], xR = entry.right[k];
        lowLeft += (xL - lowLeft) * coeff;
        lowRight += (xR - lowRight) * coeff;
        const double hL = xL - lowLeft, hR = xR - lowRight;
        ASSERT_NEAR (left[size_t (k)], gain * (hL + 0.32 * hR), 1e-7) << k;
        ASSERT_NEAR (right[size_t (k)], gain * (hR + 0.32 * hL), 1e-7) << k;
        energy += double (left[size_t (k)]) * left[size_t (k)];
    }
    // Guards against an empty success, because silence on both sides would satisfy every
    // comparison above.
    EXPECT_GT (energy, 1e-6);
}

TEST_F (ChassisCrossProcessTest, SegmentLivesUntilItsLastHolderLeaves)
{
    auto host = startHost();
    auto unit = startUnit ("JX Pre");
    {
        // Views stay in inner scopes because an open view holds the segment too, and the name
        // would then outlive the last peer.
        ChassisSegment view;
        ASSERT_TRUE (view.openExisting (1, ns));
        liveRack (view, 0.5f);
        EXPECT_EQ (parseUpdate (unit->send ("update -1 0 1")).gain, 0.5);
    }

    ASSERT_TRUE (host->quit());
    EXPECT_TRUE (segmentNameExists());
    // The rack's heartbeat goes stale: a stopped unit runs at unity again.
    {
        ChassisSegment view;
        ASSERT_TRUE (view.openExisting (1, ns));
        // 1500 ms is past the limit for a live rack. The unit returns to unity but keeps its slot,
        // since the segment itself still exists.
        store (view.header().hostHeartbeat, platform::tickMilliseconds() - 1500);
        const auto reply = parseUpdate (unit->send ("update -1 0 1"));
        EXPECT_EQ (reply.gain, 1.0);
        EXPECT_GE (reply.slot, 0);
    }

    ASSERT_TRUE (unit->quit());
    // The name disappears once the unit, by now the last holder, has quit.
    EXPECT_FALSE (segmentNameExists());
}

TEST_F (ChassisCrossProcessTest, NamespacesKeepFramesApart)
{
    auto host = startHost();
    auto stranger = startUnit ("JX QF", test::uniqueNamespace());
    auto member = startUnit ("JX QF");

    // No rack exists on the stranger's namespace, so it finds no frame, although frame 1 is
    // running next door.
    EXPECT_EQ (parseUpdate (stranger->send ("update -1 0 1")).slot, -1);
    EXPECT_EQ (parseUpdate (member->send ("update -1 0 1")).slot, 0);
}

TEST_F (ChassisCrossProcessTest, FrameLeftBehindByCrashedProcessesIsNeverFollowed)
{
    auto host = startHost();
    auto unit = startUnit ("JX FET");
    {
        ChassisSegment view;
        ASSERT_TRUE (view.openExisting (1, ns));
        liveRack (view, 0.5f);
        // An age computed from this heartbeat is negative and never reaches the limit. The check
        // on age alone would take the rack for alive, and the timeline's 0.3 would be there to
        // follow as well.
        store (view.header().hostHeartbeat, INT64_MAX / 2); // would look alive forever
        for (auto& bin : view.header().sagTimeline)
            store (bin, 0.3f);
    }
    EXPECT_GE (parseUpdate (unit->send ("update -1 0 1")).slot, 0);
    // Killed processes run no destructors, so the name and the slot's owner stay behind.
    host->kill();
    unit->kill();
    ASSERT_TRUE (segmentNameExists()); // nobody holds it, nobody unlinked it

    auto late = startUnit ("JX FET");
    const auto reply = parseUpdate (late->send ("update 48000 1 1"));
    EXPECT_EQ (reply.gain, 1.0);
    EXPECT_EQ (reply.slot, -1);
    // The late unit must not only ignore the abandoned frame but also remove its name, so that the
    // next rack can create a new one.
    EXPECT_FALSE (segmentNameExists());

    auto newHost = startHost ("created");
    ChassisSegment view;
    ASSERT_TRUE (view.openExisting (1, ns));
    // An empty timeline bin and a free slot show that nothing of the old contents was carried
    // over.
    EXPECT_EQ (view.header().sagTimeline[1000], 0.0f);
    EXPECT_EQ (view.slot (0).owner, 0u);
}

TEST_F (ChassisCrossProcessTest, ASegmentAPeerShrinksCostsTheFrameNotTheProcess)
{
    const struct
    {
        const char* name;
        // Touching a mapped page beyond the object's end raises SIGBUS, which would normally end
        // the process. Growing the object back brings zero-filled pages, so the accesses work
        // again but the slots have lost their owners.
        std::vector<long long> sizes; // the peer's ftruncate calls, in order
        bool pagesLost;
    } cases[] = {
        { "cut to nothing", { 0 }, true },
        { "cut behind the header", { 4096 }, true },
        { "cut and grown back", { 0, (long long) kChassisSegmentSize }, false },
    };

    std::vector<float> left (256, 0.1f), right (256, 0.1f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Must change before anything is started, because the rack, the units and startUnit all
        // read ns.
        ns = test::uniqueNamespace();
        test::FakeRack rack (ns);
        ASSERT_TRUE (rack.isOpen());
        rack.runIdle();

        auto otherUnit = startUnit ("JX FET");
        ASSERT_GE (parseUpdate (otherUnit->send ("update -1 0 1")).slot, 0);

        ChassisClient unit (ns);
        unit.prepare (48000.0, "JX Opto", 0.3f, 0.4f, 0.5f, -66.0f);
        unit.update (-1, false, 1.0);
        ASSERT_GE (unit.getSlotIndex(), 0);

        PeerProcess faulty (ns);
        // The resize comes after every side has mapped the segment and claimed a slot, so the
        // pages vanish under mappings in use.
        for (const auto size : c.sizes)
            ASSERT_EQ (faulty.send ("resize 1 " + std::to_string (size)), "ok");

        // Every side keeps running its blocks: this process as rack and unit, the peer as unit.
        for (int block = 0; block < 3; ++block)
        {
            unit.update (-1, false, 1.0);
            unit.injectInterference (left.data(), right.data(), 256);
            unit.publish (left.data(), right.data(), 256);
            rack.runIdle();
            // Touches the last slot, far behind the header, so the case that keeps 4096 bytes also
            // meets missing pages.
            store (rack.slot (kChassisSlotCount - 1).draw, 0.5f);
            EXPECT_EQ (otherUnit->send ("publish 256 0.5 440"), "ok");
            otherUnit->send ("update -1 0 1");
        }

        // The rack is lost only if its pages stayed missing. The units give up their slots and run
        // at unity in all three cases.
        EXPECT_EQ (rack.isLost(), c.pagesLost);
        EXPECT_EQ (unit.update (-1, false, 1.0), 1.0);
        EXPECT_EQ (unit.getSlotIndex(), -1);
        const auto reply = parseUpdate (otherUnit->send ("update -1 0 1"));
        EXPECT_EQ (reply.gain, 1.0);
        EXPECT_EQ (reply.slot, -1);
        EXPECT_TRUE (otherUnit->quit());
    }
}
} // namespace
} // namespace jx
