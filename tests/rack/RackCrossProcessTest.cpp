// A rack process and three unit processes on one frame, as in a host that runs plug-ins in
// separate processes.
#include "ChassisTestSupport.h"
#include "PeerProcess.h"
#include "shell/chassis/ChassisSegment.h"
#include "shell/platform/Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

using namespace jx::rack;

using namespace jx;
using namespace jx::rack::test;

namespace
{
constexpr int kFrame = 1;

bool waitFor (const std::function<bool()>& condition, double seconds = 10.0)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
    while (std::chrono::steady_clock::now() < deadline)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    return condition();
}

class RackCrossProcessTest : public testing::Test
{
protected:
    void SetUp() override
    {
        setenv ("JX_CHASSIS_NAMESPACE", ns.c_str(), 1);
    }

    std::unique_ptr<PeerProcess> startRack()
    {
        return std::make_unique<PeerProcess> (JX_RACK_PEER_PATH,
                                              std::vector<std::string> { std::to_string (kFrame), "1", "4", "2", "0" });
    }

    std::unique_ptr<PeerProcess> startUnit (double amplitude)
    {
        return std::make_unique<PeerProcess> (JX_UNIT_PEER_PATH,
                                              std::vector<std::string> { std::to_string (kFrame), std::to_string (amplitude),
                                                                         std::to_string (epoch) });
    }

    /** The slot whose track name names the peer, or -1. */
    int slotOf (const PeerProcess& peer) const
    {
        const auto name = "peer " + std::to_string (peer.pid());
        for (int k = 0; k < kChassisSlotCount; ++k)
        {
            const auto& slot = segment.slot (k);
            if (chassis::load (slot.owner) != 0 && std::strncmp (slot.trackName, name.c_str(), sizeof (slot.trackName)) == 0)
                return k;
        }
        return -1;
    }

    int positionOf (int slotIndex) const
    {
        for (int p = 0; p < kChassisRackPositions; ++p)
            if (chassis::load (segment.header().rackOrder[p]) == slotIndex)
                return p;
        return -1;
    }

    static bool started (const PeerProcess& rack, int racked)
    {
        for (const auto& line : rack.lines())
            if (line.rfind ("start ", 0) == 0)
                return line == "start mapped 1 racked " + std::to_string (racked);
        return false;
    }

    const std::string ns = uniqueNamespace ("rkx");
    const int64_t epoch = platform::tickMilliseconds();
    ChassisSegment segment;
};
} // namespace

TEST_F (RackCrossProcessTest, UnitsShareTheRacksSupplyAndSurviveItsLoss)
{
    auto rack = startRack();
    ASSERT_TRUE (waitFor ([&] { return ! rack->lines().empty(); })) << "the rack process did not start";
    ASSERT_TRUE (started (*rack, 0)) << rack->lines().front();
    ASSERT_TRUE (segment.openExisting (kFrame, ns));

    // Started one after another, so the silent unit sits between the two loud ones.
    std::unique_ptr<PeerProcess> units[3];
    const double amplitudes[3] = { 0.5, 0.0, 0.5 };
    for (int i = 0; i < 3; ++i)
    {
        units[i] = startUnit (amplitudes[i]);
        ASSERT_TRUE (waitFor ([&] { return slotOf (*units[i]) >= 0 && positionOf (slotOf (*units[i])) >= 0; }))
            << "unit " << i << " was not racked";
    }
    ASSERT_EQ (positionOf (slotOf (*units[1])), 1);

    // Each unit's supply gain is the rack's sag less the bus-bar drop at its position.
    auto gainsFollowRack = [&]
    {
        const auto sag = chassis::load (segment.header().sagGain);
        if (sag > 0.98f)
            return false;
        for (auto& unit : units)
        {
            const auto position = positionOf (slotOf (*unit));
            const auto expected = sag * (1.0f - chassis::load (segment.header().busbarDrop[position]));
            if (! (std::abs (unit->latest ("gain") - expected) < 0.01))
                return false;
        }
        return true;
    };
    EXPECT_TRUE (waitFor (gainsFollowRack)) << "sag " << segment.header().sagGain << ", unit: " << units[0]->lastLine();
    EXPECT_GT (segment.header().busbarDrop[2], segment.header().busbarDrop[0]);

    // The silent unit hears its neighbours (ripple is off on this rack, so nothing else arrives).
    EXPECT_TRUE (waitFor ([&] { return units[1]->latest ("rms") > 1.0e-3; })) << units[1]->lastLine();

    // A unit that dies keeps its slot until the rack finds it silent for 30 s; an old
    // heartbeat stands in for the wait.
    const auto lostSlot = slotOf (*units[2]);
    const auto lostPosition = positionOf (lostSlot);
    units[2]->kill();
    chassis::store (segment.slot (lostSlot).heartbeat, platform::tickMilliseconds() - kChassisUnitStaleMs - 1000);
    EXPECT_TRUE (waitFor ([&] { return chassis::load (segment.slot (lostSlot).owner) == 0u; }, 2.0));
    EXPECT_EQ (positionOf (lostSlot), lostPosition) << "a freed slot keeps its rack position";

    // A new unit of the same type takes that slot back.
    units[2] = startUnit (0.5);
    ASSERT_TRUE (waitFor ([&] { return slotOf (*units[2]) >= 0; }));
    EXPECT_EQ (slotOf (*units[2]), lostSlot);

    // Without a rack the units return to unity after a second without its heartbeat.
    const auto lastBeat = chassis::load (segment.header().hostHeartbeat);
    rack->kill();
    const auto unity = [&]
    {
        for (auto& unit : units)
            if (unit->latest ("gain") != 1.0)
                return false;
        return true;
    };
    ASSERT_TRUE (waitFor (unity, 3.0));
    const auto silentFor = platform::tickMilliseconds() - lastBeat;
    EXPECT_GE (silentFor, kChassisHostAliveMs);
    EXPECT_LT (silentFor, kChassisHostAliveMs + 600) << "units report every 50 ms";

    // A new rack joins the segment the units kept, unchanged.
    rack = startRack();
    ASSERT_TRUE (waitFor ([&] { return ! rack->lines().empty(); }));
    EXPECT_TRUE (started (*rack, 3));
    rack->kill();

    // Once every process has let go, nothing stale is left for the next rack.
    for (auto& unit : units)
        unit->kill();
    segment.close();
    rack = startRack();
    ASSERT_TRUE (waitFor ([&] { return ! rack->lines().empty(); }));
    EXPECT_TRUE (started (*rack, 0)) << rack->lines().front();
}
