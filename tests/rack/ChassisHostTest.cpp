/*
 * Drives a ChassisHost block by block with hand-written slot contents and an invented clock, then
 * checks what it publishes in the shared header. The fixture opens one frame, and each test writes
 * units straight into the host's slots, calls update and reads back sag, ripple, bus-bar drops,
 * ownership or the timeline. Nothing here waits for real time: a unit's age is just the difference
 * between its heartbeat and the `now` passed in. The last two tests work without the fixture,
 * because they need a second mapping of the same segment.
 */
#include "ChassisTestSupport.h"
#include "plugins/rack/host/ChassisHost.h"
#include "shell/platform/Clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace jx::rack;

using namespace jx;
using namespace jx::rack::test;

namespace
{
constexpr int kFrame = 3;
constexpr int kBlock = 512;

class ChassisHostTest : public testing::Test
{
protected:
    // The expected figures below assume 48 kHz and these settings; a test that needs others calls
    // setSettings again.
    void SetUp() override
    {
        ASSERT_TRUE (host.open (kFrame, ns));
        host.setSampleRate (48000.0);
        rack::SupplySettings settings;
        settings.crosstalk = 1.0;
        host.setSettings (settings, 60);
    }

    // The clock stays at `now` for the whole run, so heartbeats do not age however many blocks
    // pass. The position moves on by one block per call while playing and is 0 when stopped.
    void runBlocks (int count, int64_t now, bool playing = false, int64_t position = 0)
    {
        for (int i = 0; i < count; ++i)
            host.update (playing ? position + int64_t (i) * kBlock : 0, playing, kBlock, now);
    }

    // The name depends only on prefix and process id, so all fixture tests in one process share
    // it. A mapping left open after a test would carry its contents into the next.
    const std::string ns = uniqueNamespace ("rkh");
    ChassisHost host;
};
} // namespace

TEST_F (ChassisHostTest, NewSegmentStartsUnloadedAndValid)
{
    auto& h = host.header();
    EXPECT_EQ (h.magic, kChassisMagic);
    EXPECT_EQ (h.version, kChassisVersion);
    EXPECT_EQ (h.size, kChassisSegmentSize);
    EXPECT_EQ (h.hostPosition, -1);
    EXPECT_EQ (h.sagGain, 1.0f);   // a unit seeing the first heartbeat never reads 0
    for (auto entry : h.rackOrder)
        EXPECT_EQ (entry, -1);

    // 400 blocks are about 4.3 s of audio, time enough for any drift from the unloaded values to
    // show.
    runBlocks (400, 5000);
    EXPECT_EQ (h.hostHeartbeat, 5000);
    EXPECT_NEAR (h.sagGain, 1.0f, 1e-6);
    EXPECT_EQ (h.rippleLevel, 0.0f);
    for (auto drop : h.busbarDrop)
        EXPECT_EQ (drop, 0.0f);
}

TEST_F (ChassisHostTest, SettingsReachTheHeader)
{
    // Each value differs from what SetUp set or is checked exactly: 0.25 has an exact float form,
    // so EXPECT_EQ holds after the narrowing.
    rack::SupplySettings settings;
    settings.crosstalk = 0.25;
    settings.broadcast = true;
    host.setSettings (settings, 50);
    EXPECT_EQ (host.header().crosstalk, 0.25f);
    EXPECT_EQ (host.header().character, 1);
    EXPECT_EQ (host.header().mainsHz, 50);
}

TEST_F (ChassisHostTest, SagSmoothsTowardTheLoadedTarget)
{
    const int64_t now = 100000;
    for (int k = 0; k < 8; ++k)
        fakeUnit (host.slot (k), 10 + k, "JX FET", now, 0.5f, 0.5f, 1.0f);   // load 1 each

    // 960 samples are 20 ms, one time constant of the smoothing, so the sag covers 1 - 1/e of the
    // way from 1.0 to 0.9 and lands near 0.937.
    host.update (0, false, 960, now);
    const auto target = 1.0 - 0.10 * 8.0 * 0.125;   // Console
    EXPECT_NEAR (host.getSagState(), 1.0 + (target - 1.0) * (1.0 - std::exp (-1.0)), 1e-9);

    runBlocks (2000, now);
    EXPECT_NEAR (host.header().sagGain, target, 1e-5);
    EXPECT_NEAR (host.header().rippleLevel, 0.024, 1e-5);
}

TEST_F (ChassisHostTest, BusbarFollowsTheRackOrder)
{
    const int64_t now = 100000;
    fakeUnit (host.slot (4), 77, "JX Mu", now, 4.0f, 4.0f, 1.0f, 1.0f);   // load 8
    host.header().rackOrder[7] = 4;
    runBlocks (1, now);
    // The drop grows with each position up to the loaded one: load 8 at position 7 gives 0.01 at
    // position 0 and 0.08 at position 7.
    for (int p = 0; p < 8; ++p)
        EXPECT_FLOAT_EQ (host.header().busbarDrop[p], (p + 1) * 0.01f);

    // The old entry is cleared first so that slot 4 stands at one position only. At position 0
    // just the first step carries its current, so every position sees the same 0.01.
    host.header().rackOrder[7] = -1;
    host.header().rackOrder[0] = 4;
    runBlocks (1, now);
    for (int p = 0; p < 8; ++p)
        EXPECT_FLOAT_EQ (host.header().busbarDrop[p], 0.01f);
}

TEST_F (ChassisHostTest, SilentUnitIsFreedAfterThirtySecondsAndKeepsIdleDraw)
{
    const int64_t now = 1000000;
    auto& slot = host.slot (2);
    fakeUnit (slot, 1234, "JX Opto", now - 30000, 0.3f, 0.3f, 1.0f, 2.0f);

    runBlocks (3, now);
    EXPECT_EQ (slot.owner, 1234u) << "exactly 30000 ms is not yet silent";

    // At 30001 ms the unit is silent, but it takes two blocks to free it: one to notice and one to
    // evict. The type name must outlive the owner.
    runBlocks (2, now + 1);
    EXPECT_EQ (slot.owner, 0u);
    EXPECT_STREQ (slot.typeName, "JX Opto");

    // Stopped: the unit that left still draws its idle current: 0.3 × 2.
    runBlocks (3000, now + 1);
    // The expected sag is 1 - 0.10 × 0.6 × 0.125 = 0.9925.
    EXPECT_NEAR (host.getSagState(), 1.0 - 0.10 * 0.6 * 0.125, 1e-6);
}

TEST_F (ChassisHostTest, FreshClaimIsNotWipedByEviction)
{
    const int64_t now = 1000000;
    auto& slot = host.slot (5);
    fakeUnit (slot, 1111, "JX FET", now - 40000, 0.3f, 0.4f, 0.0f);
    runBlocks (1, now);   // seen silent once
    ASSERT_EQ (slot.owner, 1111u);

    // The old owner is gone and a new unit won the slot but has not written its heartbeat yet.
    chassis::store (slot.owner, 2222u);
    // The heartbeat is still the old owner's, 40 s stale. Eviction must therefore depend on the
    // same owner having been seen silent before, or this block would wipe the new claim.
    runBlocks (1, now);
    EXPECT_EQ (slot.owner, 2222u);

    slot.heartbeat = now;
    runBlocks (5, now);
    EXPECT_EQ (slot.owner, 2222u);
}

TEST_F (ChassisHostTest, FutureAndGarbageHeartbeatsCountAsSilent)
{
    const int64_t now = 1000000;
    // Subtracting the smallest int64 from `now` would overflow, so these extremes also check that
    // the age is worked out without trusting the stored value.
    fakeUnit (host.slot (0), 5, "A", std::numeric_limits<int64_t>::min(), 0.1f, 0.1f, 0.0f);
    fakeUnit (host.slot (1), 6, "B", std::numeric_limits<int64_t>::max(), 0.1f, 0.1f, 0.0f);
    fakeUnit (host.slot (2), 7, "C", now + 100, 0.1f, 0.1f, 0.0f);   // a unit a moment ahead
    runBlocks (2, now);
    EXPECT_EQ (host.slot (0).owner, 0u);
    EXPECT_EQ (host.slot (1).owner, 0u);
    EXPECT_EQ (host.slot (2).owner, 7u);
}

TEST_F (ChassisHostTest, OutOfStepUnitReplaysItsLevelHistory)
{
    const int64_t now = 1000000;
    auto& slot = host.slot (1);
    // Live level 0 far from the rack's position; its history says full level.
    fakeUnit (slot, 42, "JX Pre", now, 0.0f, 4.0f, 0.0f, 1.0f, 5'000'000);
    for (auto& level : slot.levelHistory)
        level = 1.0f;

    // The rack runs from 480000 to about 2.0 million samples, never near the unit's 5 million.
    // With history level 1 the load is 4 and the sag settles at 0.95.
    runBlocks (3000, now, true, 480000);
    EXPECT_NEAR (host.getSagState(), 1.0 - 0.10 * 4.0 * 0.125, 1e-6);

    // In step: the live level (0) counts.
    slot.position = 480000;
    host.resetSupply();
    for (int i = 0; i < 3000; ++i)
    {
        // The unit's position has to move with the rack on every block; left at 480000 it would
        // soon be out of step and its full-level history would count again.
        slot.position = 480000 + int64_t (i) * kBlock;
        host.update (slot.position, true, kBlock, now);
    }
    EXPECT_NEAR (host.getSagState(), 1.0, 1e-6);
}

TEST_F (ChassisHostTest, TimelineRecordsTheSagWhilePlaying)
{
    const int64_t now = 1000000;
    fakeUnit (host.slot (0), 9, "JX FET", now, 4.0f, 0.0f, 0.0f);
    auto& h = host.header();

    // A bin is 10 ms, or 480 samples here. The block ends at sample 481008, just inside bin 1002,
    // so bin 1003 must stay untouched.
    host.update (480000, true, 1008, now);   // 10.000 s .. 10.021 s: bins 1000 to 1002
    EXPECT_EQ (h.sagTimeline[999], 0.0f);
    EXPECT_FLOAT_EQ (h.sagTimeline[1000], (float) host.getSagState());
    EXPECT_FLOAT_EQ (h.sagTimeline[1002], (float) host.getSagState());
    EXPECT_EQ (h.sagTimeline[1003], 0.0f);
    EXPECT_EQ (h.hostPosition, 480000);

    // The last block before 1200 s fills only its first bin.
    host.update (int64_t (1199.995 * 48000), true, 960, now);
    EXPECT_GT (h.sagTimeline[119999], 0.0f);

    host.update (0, false, 960, now);
    EXPECT_EQ (h.hostPosition, -1);
}

TEST_F (ChassisHostTest, GarbageSlotValuesKeepTheSupplyFinite)
{
    const int64_t now = 1000000;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    fakeUnit (host.slot (0), 1, "X", now, nan, inf, inf, -inf);
    fakeUnit (host.slot (1), 2, "Y", now, inf, inf, nan, inf);
    // These values are finite, yet their product overflows a float, so checking the inputs alone
    // for infinity would not be enough.
    fakeUnit (host.slot (2), 3, "Z", now, -5.0f, 1.0e38f, 1.0e38f, 1.0e38f);
    host.slot (2).sampleRate = std::numeric_limits<double>::quiet_NaN();
    host.slot (2).levelHistory[0] = nan;
    // Racking the bad units takes their loads into the bus-bar sums as well as the total.
    host.header().rackOrder[0] = 0;
    host.header().rackOrder[1] = 1;
    host.header().rackOrder[2] = 2;

    // Both transport states are run because a playing rack may take a unit's level from its
    // history instead of the live value.
    for (bool playing : { false, true })
    {
        runBlocks (50, now, playing, 0);
        auto& h = host.header();
        EXPECT_TRUE (std::isfinite (h.sagGain));
        EXPECT_GE (h.sagGain, 0.25f);
        EXPECT_TRUE (std::isfinite (h.rippleLevel));
        for (auto drop : h.busbarDrop)
            EXPECT_TRUE (std::isfinite (drop));
    }
}

TEST (ChassisHostOpen, InvalidSegmentIsReleasedUnwrittenAndRetried)
{
    const auto ns = uniqueNamespace ("rki");
    // This second mapping stands for a segment already in use, and lets the test see any write the
    // host makes to it.
    ChassisSegment foreign;
    ASSERT_EQ (foreign.createOrOpen (2, ns), ChassisSegment::Outcome::created);
    chassis::store (foreign.header().magic, 0xdeadbeefu);
    foreign.header().hostHeartbeat = 17;

    ChassisHost host;
    EXPECT_FALSE (host.open (2, ns));
    EXPECT_FALSE (host.isMapped());
    host.update (0, true, 512, 999);   // nothing mapped: nothing written
    EXPECT_EQ (foreign.header().hostHeartbeat, 17);
    EXPECT_EQ (foreign.header().magic, 0xdeadbeefu);

    // With the magic restored, the same host object must be able to open the frame; the heartbeat
    // then seen through `foreign` proves that both map the same memory.
    chassis::store (foreign.header().magic, kChassisMagic);
    EXPECT_TRUE (host.open (2, ns));
    host.update (0, false, 512, 999);
    EXPECT_EQ (foreign.header().hostHeartbeat, 999);
}

TEST (ChassisHostOpen, ReopenedFrameUsesTheExistingSegmentUnchanged)
{
    const auto ns = uniqueNamespace ("rkr");
    ChassisSegment unitSide;   // keeps the segment alive between the two racks
    {
        ChassisHost first;
        ASSERT_TRUE (first.open (1, ns));
        // This has to happen while `first` is still in scope, since openExisting only joins a
        // segment that is there.
        ASSERT_TRUE (unitSide.openExisting (1, ns));
        first.header().rackOrder[3] = 6;
    }
    ChassisHost second;
    ASSERT_TRUE (second.open (1, ns));
    EXPECT_EQ (second.header().rackOrder[3], 6);
}
