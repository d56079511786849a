// Whatever other processes leave in the segment, a unit never reads outside it, never produces
// non-finite audio and falls back to running without a rack.

#include "shell/chassis/ChassisClient.h"

#include "ChassisTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace jx
{
namespace
{
using chassis::load;
using chassis::store;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr int kBlock = 512;
// Two seconds at 48 kHz, which timelineBin() maps to bin 200.
constexpr int64_t kPosition = 96000;

struct Garble
{
    const char* what;
    std::function<void (ChassisHeader&, ChassisSlot& own, ChassisSlot& neighbour)> apply;
    // Set for the timeline cases, so that runBlock() passes kPosition, whose bin holds the damage,
    // in place of -1.
    bool playing = false;
};

// A unit at rack position 1 with a neighbour at position 0 that has published a block; the
// rack runs with sag 0.8, crosstalk and ripple on.
class GarbledSegmentTest : public ::testing::Test
{
protected:
    GarbledSegmentTest() : ns (test::uniqueNamespace()), rack (ns), neighbour (ns), unit (ns)
    {
        rack.runIdle();
        // These three follow runIdle() because it would set them back to unity, no crosstalk and
        // no ripple.
        store (rack.header().sagGain, 0.8f);
        store (rack.header().crosstalk, 1.0f);
        store (rack.header().rippleLevel, 0.3f);
        neighbour.prepare (48000.0, "JX Opto", 0.3f, 0.3f, 0.5f, -40.0f);
        unit.prepare (48000.0, "JX FET", 0.3f, 0.4f, 0.5f, -66.0f);
        neighbour.update (kPosition, true, 1.0);
        unit.update (kPosition, true, 1.0);
        const std::vector<float> signal (kBlock, 0.25f);
        neighbour.publish (signal.data(), signal.data(), kBlock);
        // Rack order maps a position to a slot index. With the unit at position 1, busbarDrop[1]
        // is the entry that the supply test damages.
        rack.setOrder ({ neighbour.getSlotIndex(), unit.getSlotIndex() });
    }

    // Runs one block; returns the supply gain and checks the audio stayed finite and bounded.
    double runBlock (bool playing, std::vector<float>& left, std::vector<float>& right)
    {
        // A fresh heartbeat keeps the rack alive for this block, but it also overwrites a damaged
        // one. The heartbeat cases therefore call update() directly.
        rack.beat();
        const double gain = unit.update (playing ? kPosition : -1, playing, 1.0);
        unit.injectInterference (left.data(), right.data(), kBlock);
        for (int k = 0; k < kBlock; ++k)
        {
            EXPECT_TRUE (std::isfinite (left[size_t (k)]) && std::isfinite (right[size_t (k)])) << k;
            EXPECT_LT (std::fabs (left[size_t (k)]), 1.0f) << k;
        }
        unit.publish (left.data(), right.data(), kBlock);
        return gain;
    }

    // The slot index is looked up on each call, so the test that detaches the unit saves it
    // beforehand and goes through rack.slot().
    ChassisSlot& ownSlot() { return rack.slot (unit.getSlotIndex()); }
    ChassisSlot& neighbourSlot() { return rack.slot (neighbour.getSlotIndex()); }

    // Members are built in this order and destroyed in reverse: the namespace must exist before
    // the three objects built from it, and both clients go before the rack.
    std::string ns;
    test::FakeRack rack;
    ChassisClient neighbour;
    ChassisClient unit;
};

TEST_F (GarbledSegmentTest, ImplausibleSupplyValuesGiveUnityGain)
{
    // The drop cases leave a valid sag of 0.8 in place and still expect 1.0, so a bad drop
    // discards the whole supply gain and not just its own share. The INT64_MIN heartbeat would
    // overflow a plain signed "now minus heartbeat".
    const Garble garbles[] = {
        { "sag not a number", [] (auto& h, auto&, auto&) { store (h.sagGain, kNaN); } },
        { "sag infinite", [] (auto& h, auto&, auto&) { store (h.sagGain, kInf); } },
        { "sag zero", [] (auto& h, auto&, auto&) { store (h.sagGain, 0.0f); } },
        { "sag negative", [] (auto& h, auto&, auto&) { store (h.sagGain, -0.5f); } },
        { "sag boosting", [] (auto& h, auto&, auto&) { store (h.sagGain, 5.0f); } },
        { "drop not a number", [] (auto& h, auto&, auto&) { store (h.busbarDrop[1], kNaN); } },
        { "drop negative", [] (auto& h, auto&, auto&) { store (h.busbarDrop[1], -0.5f); } },
        { "drop beyond 1", [] (auto& h, auto&, auto&) { store (h.busbarDrop[1], 1.5f); } },
        { "heartbeat far past", [] (auto& h, auto&, auto&) { store (h.hostHeartbeat, INT64_MIN); } },
        { "heartbeat far future", [] (auto& h, auto&, auto&) { store (h.hostHeartbeat, INT64_MAX); } },
        { "timeline not a number",
          [] (auto& h, auto&, auto&) {
              // Subtracting INT64_MIN from the unit's position of 96000 would overflow a signed
              // 64-bit integer, so this case strains the position comparison as well as the bin
              // value.
              store (h.hostPosition, INT64_MIN);
              store (h.sagTimeline[timelineBin (kPosition, 48000.0)], kNaN);
          },
          true },
        { "timeline boosting",
          [] (auto& h, auto&, auto&) {
              store (h.hostPosition, INT64_MAX);
              store (h.sagTimeline[timelineBin (kPosition, 48000.0)], 7.0f);
          },
          true },
    };
    for (const auto& g : garbles)
    {
        SCOPED_TRACE (g.what);
        // Resets the sag, drops, host position and heartbeat left by the previous case. The sag
        // timeline is not part of that reset; the last case overwrites the same bin with its own
        // value.
        rack.runIdle();
        // Starting from 0.8 separates the outcomes: had the unit missed the damage or kept the
        // previous gain, the result would be 0.8 and not 1.0.
        store (rack.header().sagGain, 0.8f);
        store (rack.header().crosstalk, 1.0f);
        g.apply (rack.header(), ownSlot(), neighbourSlot());
        // The conversion to std::string compares the text; == on two char pointers would compare
        // addresses.
        if (g.what == std::string ("heartbeat far past") || g.what == std::string ("heartbeat far future"))
        {
            const double gain = unit.update (-1, false, 1.0); // beat() would repair it
            EXPECT_EQ (gain, 1.0);
            continue;
        }
        std::vector<float> left (kBlock, 0.0f), right (kBlock, 0.0f);
        EXPECT_EQ (runBlock (g.playing, left, right), 1.0);
    }
}

TEST_F (GarbledSegmentTest, ImplausibleInterferenceAddsNothing)
{
    // Filling the whole order with INT_MIN or 99 means that no position names the unit's slot any
    // more, so it cannot find itself in the rack.
    const Garble garbles[] = {
        { "crosstalk not a number", [] (auto& h, auto&, auto&) { store (h.crosstalk, kNaN); } },
        { "crosstalk infinite", [] (auto& h, auto&, auto&) { store (h.crosstalk, kInf); } },
        { "crosstalk negative", [] (auto& h, auto&, auto&) { store (h.crosstalk, -1.0f); } },
        { "own position garbled",
          [] (auto& h, auto&, auto&) {
              for (auto& entry : h.rackOrder)
                  store (entry, int32_t (INT_MIN));
          } },
        { "positions beyond the slots",
          [] (auto& h, auto&, auto&) {
              for (auto& entry : h.rackOrder)
                  store (entry, int32_t (99));
          } },
    };
    for (const auto& g : garbles)
    {
        SCOPED_TRACE (g.what);
        // Restored for each case because the order cases overwrite all positions and the others
        // damage crosstalk.
        rack.setOrder ({ neighbour.getSlotIndex(), unit.getSlotIndex() });
        store (rack.header().crosstalk, 1.0f);
        g.apply (rack.header(), ownSlot(), neighbourSlot());
        std::vector<float> left (kBlock, 0.0f), right (kBlock, 0.0f);
        runBlock (true, left, right);
        // The buffers went in silent and the fixture's ripple level of 0.3 is still set, so exact
        // zeros mean that neither the neighbour nor ripple was mixed in.
        EXPECT_EQ (left, std::vector<float> (kBlock, 0.0f));
        EXPECT_EQ (right, std::vector<float> (kBlock, 0.0f));
    }
}

TEST_F (GarbledSegmentTest, ImplausibleRippleIsNotAdded)
{
    const Garble garbles[] = {
        { "level not a number", [] (auto& h, auto&, auto&) { store (h.rippleLevel, kNaN); } },
        { "level infinite", [] (auto& h, auto&, auto&) { store (h.rippleLevel, kInf); } },
        { "level negative", [] (auto& h, auto&, auto&) { store (h.rippleLevel, -3.0f); } },
        { "mains zero", [] (auto& h, auto&, auto&) { store (h.mainsHz, int32_t (0)); } },
        { "mains negative", [] (auto& h, auto&, auto&) { store (h.mainsHz, int32_t (-50)); } },
        { "mains absurd", [] (auto& h, auto&, auto&) { store (h.mainsHz, int32_t (INT_MAX)); } },
    };
    rack.setOrder ({ unit.getSlotIndex() }); // no neighbours: only ripple could be added
    for (const auto& g : garbles)
    {
        SCOPED_TRACE (g.what);
        // Both values are restored because a case damages one of them and relies on the other
        // being plausible.
        store (rack.header().rippleLevel, 0.3f);
        store (rack.header().mainsHz, int32_t (50));
        g.apply (rack.header(), ownSlot(), neighbourSlot());
        std::vector<float> left (kBlock, 0.0f), right (kBlock, 0.0f);
        runBlock (false, left, right);
        EXPECT_EQ (left, std::vector<float> (kBlock, 0.0f));
    }

    // A huge but finite level is held to the rail.
    store (rack.header().rippleLevel, 1e30f);
    // The last case left the mains frequency at INT_MAX, which would suppress ripple whatever its
    // level.
    store (rack.header().mainsHz, int32_t (50));
    std::vector<float> left (kBlock, 0.0f), right (kBlock, 0.0f);
    runBlock (false, left, right);
    // Together with the bound in runBlock() this shows that a finite level is limited, while the
    // values in the table are rejected.
    EXPECT_NE (left, std::vector<float> (kBlock, 0.0f));
}

TEST_F (GarbledSegmentTest, GarbledNeighbourIsHeardAsBoundedNoise)
{
    struct Case
    {
        Garble garble;
        // False where the entry stays usable and its samples have to be tamed, or where the noise
        // floor itself is damaged. Those cases rest on the finite and bounded checks in listen()
        // alone.
        bool heardAsNoiseFloor; // exactly what a neighbour without any entry sounds like
    };
    // Entry 0 is the target because the loop below makes the neighbour publish there. The index 16
    // is the first one past the ring. An odd sequence such as 7 marks an entry in mid-write, so a
    // reader that waited for it to turn even would hang.
    const Case cases[] = {
        { { "samples not a number",
            [] (auto&, auto&, auto& n) {
                for (auto& x : n.ring[0].left)
                    store (x, kNaN);
            } },
          false },
        { { "samples infinite",
            [] (auto&, auto&, auto& n) {
                for (auto& x : n.ring[0].right)
                    store (x, -kInf);
            } },
          false },
        { { "samples huge",
            [] (auto&, auto&, auto& n) {
                // 3e38 is finite and passes an isfinite() check, yet adding two such floats
                // overflows to infinity, so the samples need a bound as well.
                for (auto& x : n.ring[0].left)
                    store (x, 3e38f);
            } },
          false },
        { { "count zero", [] (auto&, auto&, auto& n) { store (n.ring[0].count, 0u); } }, true },
        { { "count beyond the entry", [] (auto&, auto&, auto& n) { store (n.ring[0].count, 5000u); } }, true },
        { { "count maximal", [] (auto&, auto&, auto& n) { store (n.ring[0].count, UINT32_MAX); } }, true },
        { { "newest entry beyond the ring", [] (auto&, auto&, auto& n) { store (n.lastRingEntry, int32_t (16)); } }, true },
        { { "newest entry far beyond", [] (auto&, auto&, auto& n) { store (n.lastRingEntry, int32_t (INT_MAX)); } }, true },
        { { "newest entry negative", [] (auto&, auto&, auto& n) { store (n.lastRingEntry, int32_t (INT_MIN)); } }, true },
        { { "entry position extreme", [] (auto&, auto&, auto& n) { store (n.ring[0].position, int64_t (INT64_MIN)); } }, true },
        { { "entry always being written", [] (auto&, auto&, auto& n) { store (n.ring[0].sequence, 7u); } }, true },
        { { "noise floor not a number", [] (auto&, auto&, auto& n) { store (n.noiseDb, kNaN); } }, false },
        { { "noise floor absurd", [] (auto&, auto&, auto& n) { store (n.noiseDb, 400.0f); } }, false },
        { { "noise floor silent", [] (auto&, auto&, auto& n) { store (n.noiseDb, -kInf); } }, false },
    };

    // A fresh unit in the listener's place, one playing block, no ripple.
    store (rack.header().rippleLevel, 0.0f);
    // The rack order still names this slot at position 1. Detaching the unit frees it for the
    // listener, and the index has to be read before that.
    const int place = unit.getSlotIndex();
    unit.detach();
    auto listen = [&] {
        // A new client per call starts without history from an earlier case, which is what lets
        // two calls be compared sample by sample. It goes out of scope at the end of the call, so
        // the next listener can take the slot again.
        ChassisClient listener (ns);
        listener.prepare (48000.0, "JX FET", 0.3f, 0.4f, 0.5f, -66.0f);
        listener.update (kPosition, true, 1.0);
        // In another slot the listener would not be the unit at position 1, and the comparison
        // would mean nothing.
        EXPECT_EQ (listener.getSlotIndex(), place);
        std::vector<float> left (kBlock, 0.0f), right (kBlock, 0.0f);
        listener.injectInterference (left.data(), right.data(), kBlock);
        for (int k = 0; k < kBlock; ++k)
        {
            EXPECT_TRUE (std::isfinite (left[size_t (k)]) && std::isfinite (right[size_t (k)])) << k;
            EXPECT_LT (std::fabs (left[size_t (k)]), 1.0f) << k;
        }
        return left;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.garble.what);
        // A clean entry 0 and noise floor, then the damage.
        store (neighbourSlot().lastRingEntry, int32_t (-1));
        // With the newest entry at -1 the next publish() goes to entry 0. The sequence is cleared
        // because the mid-write case leaves it at 7.
        store (neighbourSlot().ring[0].sequence, 0u);
        store (neighbourSlot().noiseDb, -40.0f);
        const std::vector<float> signal (kBlock, 0.25f);
        neighbour.update (kPosition, true, 1.0);
        neighbour.publish (signal.data(), signal.data(), kBlock);
        // The damage follows publish(), which would otherwise write over it.
        c.garble.apply (rack.header(), rack.slot (place), neighbourSlot());

        const auto heard = listen();
        if (c.heardAsNoiseFloor)
        {
            // An index of -1 means nothing published, so the second listen() gives the reference:
            // the neighbour's noise floor alone. An unusable entry must sound identical, sample
            // for sample.
            store (neighbourSlot().lastRingEntry, int32_t (-1));
            EXPECT_EQ (heard, listen());
        }
    }
}

TEST_F (GarbledSegmentTest, OwnRingIndexGarbledStillWritesInsideTheRing)
{
    // Stepping on from these values would go wrong in different ways: -2 leads to -1, before the
    // ring, and INT_MAX + 1 overflows. Wrapping 16 as (16 + 1) % 16 would give 1, so the expected
    // 0 shows a restart and not a wrap.
    for (const int32_t garbage : { 16, -2, INT_MAX, INT_MIN })
    {
        store (ownSlot().lastRingEntry, garbage);
        std::vector<float> left (kBlock, 0.1f), right (kBlock, 0.1f);
        unit.publish (left.data(), right.data(), kBlock);
        EXPECT_EQ (load (ownSlot().lastRingEntry), 0) << garbage;
    }
}

TEST_F (GarbledSegmentTest, SegmentThatStopsValidatingIsReleased)
{
    struct Case
    {
        const char* what;
        // A pointer to member lets a table row choose which header field is overwritten.
        uint32_t ChassisHeader::*field;
        uint32_t value;
    };
    const Case cases[] = {
        { "magic", &ChassisHeader::magic, 0x12345678u },
        { "version", &ChassisHeader::version, 2u },
        { "size", &ChassisHeader::size, 4096u },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ChassisClient late (ns);
        late.prepare (48000.0, "JX Mu", 0.5f, 0.6f, 0.8f, -62.0f);
        // The gain is 0.8f widened to double, which is not equal to the double literal 0.8, so the
        // exact comparison needs the cast. These ASSERTs come before the damage, so leaving the
        // test here keeps the header intact.
        ASSERT_EQ (late.update (-1, false, 1.0), double (0.8f));
        const int slot = late.getSlotIndex();
        ASSERT_GE (slot, 0);

        auto& field = rack.header().*c.field;
        // Kept so that the end of the loop can repair the header; the next case begins by
        // expecting a working segment.
        const uint32_t good = field;
        store (field, c.value);
        EXPECT_EQ (late.update (-1, false, 1.0), 1.0);
        EXPECT_FALSE (late.isMapped());
        // Read through the rack's own mapping, as the client has given up its mapping by now.
        // Owner 0 shows that it handed the slot back before letting go.
        EXPECT_EQ (load (rack.slot (slot).owner), 0u);

        // A unit arriving now refuses the segment outright.
        ChassisClient newcomer (ns);
        newcomer.prepare (48000.0, "JX Pre", 0.7f, 0.4f, 0.7f, -67.0f);
        EXPECT_EQ (newcomer.update (-1, false, 1.0), 1.0);
        EXPECT_FALSE (newcomer.isMapped());

        std::vector<float> block (kBlock, 0.5f);
        // Without a segment the signal must pass unchanged, and a null right channel has to be
        // accepted.
        newcomer.injectInterference (block.data(), nullptr, kBlock);
        EXPECT_EQ (block, std::vector<float> (kBlock, 0.5f));
        store (field, good);
    }
}
} // namespace
} // namespace jx
