/*
 * Drives ChassisClient against a FakeRack in the same process, both opened on one namespace
 * string, and checks what passes between them through the shared header and slots. A test stores
 * the rack's values in the header, calls update to claim a slot and settle the block's position
 * and supply gain, then calls injectInterference, publish or supplyRipple, which work from what
 * that update left behind. Expected crosstalk is computed separately by ReferenceCrosstalk and
 * compared sample by sample. Filter, noise and ripple state carry over between blocks, so several
 * tests build a new client or call prepare again before comparing.
 */
#include "shell/chassis/ChassisClient.h"
#include "shell/chassis/SupplyRipple.h"

#include "ChassisTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <atomic>
#include <memory>
#include <thread>
#include <numbers>
#include <string>
#include <vector>

namespace jx
{
namespace
{
using chassis::load;
using chassis::store;

// Timeline and history bins span 480 samples at this rate (10 ms), so position 480000 falls in bin
// 1000.
constexpr double kRate = 48000.0;

// The angle is computed from k for every sample rather than accumulated, so long signals do not
// drift. Values are rounded to float last, and tests feed these same floats to the reference
// filter.
std::vector<float> sine (int n, double amplitude, double frequency, double phase = 0.0)
{
    std::vector<float> samples (static_cast<size_t> (n));
    for (int k = 0; k < n; ++k)
        samples[size_t (k)] = float (amplitude * std::sin (phase + 2.0 * std::numbers::pi * frequency * k / kRate));
    return samples;
}

// The crosstalk one neighbour adds to a fresh unit: one-pole low-pass per channel, the high-passed
// remainder mixed across channels and scaled.
struct ReferenceCrosstalk
{
    // gain is the linear level from crosstalkGain, coeff the one-pole step from filterCoeff, and
    // mix the share of the opposite channel's high-passed signal.
    double gain, coeff, mix;
    // Both low-passes start at zero, as in a fresh unit, so a reference matches only the first
    // block of a new listener. Each neighbour needs its own instance because the state belongs to
    // one signal.
    double lowLeft = 0.0, lowRight = 0.0;

    // Adds to the outputs instead of overwriting them, so several neighbours can be summed into
    // the same buffers. Samples must arrive in order because each call advances the filter state.
    void add (double xLeft, double xRight, double& outLeft, double& outRight)
    {
        // The low-pass moves before it is subtracted, so the first sample x passes as x * (1 -
        // coeff). Subtracting first would let it through whole and shift the entire result.
        lowLeft += (xLeft - lowLeft) * coeff;
        lowRight += (xRight - lowRight) * coeff;
        const double hL = xLeft - lowLeft, hR = xRight - lowRight;
        outLeft += gain * (hL + mix * hR);
        outRight += gain * (hR + mix * hL);
    }
};

double filterCoeff (bool broadcast)
{
    return 1.0 - std::exp (-2.0 * std::numbers::pi * (broadcast ? 600.0 : 1500.0) / kRate);
}

// Gives each test a namespace, an idling rack on it and one prepared unit that holds no slot yet.
// The unit claims its slot in its first update, so the order in which a test updates its units
// decides their slot numbers.
class ChassisClientTest : public ::testing::Test
{
protected:
    // Members are initialised in declaration order, so ns must stay declared ahead of rack and
    // unit, which are both constructed from it.
    ChassisClientTest() : ns (test::uniqueNamespace()), rack (ns), unit (ns)
    {
        rack.runIdle();
        unit.prepare (kRate, "JX FET", 0.30f, 0.40f, 0.50f, -66.0f);
    }

    // The new client shares the fixture's namespace and therefore its frame, but it owns no slot
    // until its first update. The caller owns the client, and destroying it frees the slot.
    std::unique_ptr<ChassisClient> makeUnit (const char* type, float noiseDb = -66.0f)
    {
        auto client = std::make_unique<ChassisClient> (ns);
        client->prepare (kRate, type, 0.3f, 0.3f, 0.5f, noiseDb);
        return client;
    }

    // Valid only after an update has claimed a slot, since the index is -1 before that.
    ChassisSlot& ownSlot() { return rack.slot (unit.getSlotIndex()); }

    std::string ns;
    test::FakeRack rack;
    ChassisClient unit;
};

// The points checked are -70 dB just above 0, -57.5 dB at 1/3, -45 dB at 2/3 and -25 dB at 1. The
// linear gain is then divided by count + 1, with the divisor held at 1 or more.
TEST (CrosstalkGain, FollowsTheTwoSegmentDecibelLaw)
{
    struct Case
    {
        double amount;
        int count;
        double expected;
    };
    // For the first row, amount 2/3 gives -45 dB, and count 1 divides that gain by 2. Zero,
    // negative and NaN amounts must give exactly 0.
    const Case cases[] = {
        { 2.0 / 3.0, 1, std::pow (10.0, -45.0 / 20.0) / 2.0 },
        { 1.0, 0, std::pow (10.0, -25.0 / 20.0) },
        { 1.0, 7, std::pow (10.0, -25.0 / 20.0) / 8.0 },
        { 5.0, 0, std::pow (10.0, -25.0 / 20.0) }, // clamped to 1
        { 1.0 / 3.0, 0, std::pow (10.0, -57.5 / 20.0) },
        { 1e-200, 0, std::pow (10.0, -70.0 / 20.0) }, // -70 dB just above 0
        { 1.0, -5, std::pow (10.0, -25.0 / 20.0) }, // divisor never below 1
        { 0.0, 3, 0.0 },
        { -1.0, 3, 0.0 },
        { std::nan (""), 3, 0.0 },
    };
    // The tolerance is relative to the expected value, so it shrinks to nothing for the rows that
    // expect 0 and those must match exactly.
    for (const auto& c : cases)
        EXPECT_NEAR (crosstalkGain (c.amount, c.count), c.expected, c.expected * 1e-12) << c.amount << ", " << c.count;
}

// Uses no fixture, so no rack exists on this namespace until the test creates one halfway through.
TEST (ChassisClientWithoutRack, RunsAtUnityAndRetriesEveryTwoHundredBlocks)
{
    const auto ns = test::uniqueNamespace();
    ChassisClient unit (ns);
    unit.prepare (kRate, "JX FET", 0.3f, 0.4f, 0.5f, -66.0f);

    // This first block tries to open the frame, fails and starts the wait of 200 blocks. Without a
    // rack the gain is unity, whatever the other arguments are.
    EXPECT_EQ (unit.update (0, true, 1.0), 1.0);
    EXPECT_FALSE (unit.isMapped());

    auto block = sine (256, 0.5, 440.0);
    const auto original = block;
    // The same pointer serves as left and right. An unmapped unit must leave the audio bit for bit
    // as it was, hence the exact comparison below.
    unit.injectInterference (block.data(), block.data(), 256);
    unit.publish (block.data(), nullptr, 256);
    EXPECT_EQ (block, original);

    // The rack appears after the failed attempt, so the unit has to sit out the rest of its wait
    // before it can find it.
    test::FakeRack rack (ns);
    rack.runIdle();
    // Block 1 was the update above. Blocks 2 to 200 only count down, and block 201, after the
    // loop, makes the next attempt and claims slot 0.
    for (int blockIndex = 2; blockIndex <= 200; ++blockIndex)
    {
        unit.update (-1, false, 1.0);
        ASSERT_EQ (unit.getSlotIndex(), -1) << blockIndex;
    }
    unit.update (-1, false, 1.0);
    EXPECT_EQ (unit.getSlotIndex(), 0);

    // A new frame is tried at once, and prepare also asks for an immediate attempt.
    unit.selectFrame (3);
    // Zero means the next update tries to open the frame. Frame 3 has no rack here, so that
    // attempt fails and the count restarts at 200.
    EXPECT_EQ (unit.getRetryCountdown(), 0);
    unit.update (-1, false, 1.0);
    EXPECT_EQ (unit.getRetryCountdown(), 200);
    unit.prepare (kRate, "JX FET", 0.3f, 0.4f, 0.5f, -66.0f);
    EXPECT_EQ (unit.getRetryCountdown(), 0);
}

TEST_F (ChassisClientTest, ClaimPublishesTheUnitAndItsBlockValues)
{
    // The third argument is the unit's draw, which is published in the slot. The return value is
    // the supply gain, so 1.5 goes in and 1.0 comes out.
    EXPECT_EQ (unit.update (-1, false, 1.5), 1.0);
    ASSERT_EQ (unit.getSlotIndex(), 0);
    auto& slot = ownSlot();
    EXPECT_EQ (load (slot.owner), unit.getOwnerToken());
    // Bit 0 is set in the token, so it can never equal 0, the owner value that marks a free slot.
    EXPECT_EQ (unit.getOwnerToken() & 1u, 1u);
    EXPECT_STREQ (slot.typeName, "JX FET");
    EXPECT_FLOAT_EQ (slot.idleDraw, 0.30f);
    EXPECT_FLOAT_EQ (slot.levelDraw, 0.40f);
    EXPECT_FLOAT_EQ (slot.ripplePickup, 0.50f);
    EXPECT_FLOAT_EQ (slot.noiseDb, -66.0f);
    EXPECT_FLOAT_EQ (slot.draw, 1.5f);
    EXPECT_EQ (slot.position, -1);
    EXPECT_EQ (slot.sampleRate, kRate);
    EXPECT_EQ (slot.lastRingEntry, -1);
    // The heartbeat is a millisecond tick from the platform clock, and the one second of tolerance
    // absorbs scheduling delays.
    EXPECT_NEAR (double (slot.heartbeat), double (platform::tickMilliseconds()), 1000.0);

    // The position is published only while playing. With the playing flag false, the same 96000 is
    // stored as -1, which readers take as stopped.
    unit.update (96000, true, 1.0);
    EXPECT_EQ (slot.position, 96000);
    unit.update (96000, false, 1.0);
    EXPECT_EQ (slot.position, -1);

    // Another instance gets a different token and the next free slot.
    auto other = makeUnit ("JX FET");
    other->update (-1, false, 1.0);
    EXPECT_EQ (other->getSlotIndex(), 1);
    EXPECT_NE (other->getOwnerToken(), unit.getOwnerToken());
}

// setTrackIdentity leaves the slot alone, and the next update copies the name and colour into it.
// The name is cut to 47 bytes plus its terminator.
TEST_F (ChassisClientTest, TrackIdentityReachesTheSlotOnTheNextUpdate)
{
    unit.update (-1, false, 1.0);
    auto& slot = ownSlot();

    const std::string sixty (60, 'n');
    unit.setTrackIdentity (sixty.c_str(), 0xFF102030u);
    // Still empty, because no update has run since the name was set.
    EXPECT_STREQ (slot.trackName, "");
    unit.update (-1, false, 1.0);
    EXPECT_EQ (std::string (slot.trackName), sixty.substr (0, 47));
    EXPECT_EQ (slot.trackColour, 0xFF102030u);

    // A two-byte character straddling byte 47 is cut inside it.
    const std::string straddling = std::string (46, 'a') + "\xC3\xA9" + "tail";
    // The 46 letters fill bytes 0 to 45, so 0xC3 is the last byte that fits and 0xA9 is dropped.
    // Code that reads trackName must cope with an incomplete UTF-8 character at its end.
    unit.setTrackIdentity (straddling.c_str(), 0);
    unit.update (-1, false, 1.0);
    EXPECT_EQ (std::string (slot.trackName), std::string (46, 'a') + "\xC3");
    EXPECT_EQ (slot.trackColour, 0u);

    // A null name clears the stored one instead of keeping the previous name.
    unit.setTrackIdentity (nullptr, 0);
    unit.update (-1, false, 1.0);
    EXPECT_STREQ (slot.trackName, "");
}

// With a live rack the gain is sagGain * (1 - busbarDrop at the unit's rack position), or sagGain
// alone when the unit is not in the order. If the rack is gone or out of step, a playing unit
// reads the sag timeline at its own position, where 0 means an empty bin and gives unity. A
// stopped unit without a rack also runs at unity.
TEST_F (ChassisClientTest, SupplyGainFollowsTheRackOrTheTimeline)
{
    constexpr int64_t kUnitPosition = 480000; // bin 1000
    struct Case
    {
        const char* what;
        // Age of the rack's heartbeat at the time of the update. An age of 1000 ms already counts
        // as gone.
        int64_t hostAgeMs;
        // -1 stands for a stopped rack, in which case the live gain applies even though the unit
        // is playing.
        int64_t hostPosition;
        bool playing;
        bool inOrder;
        float timeline;
        double expected;
    };
    // The step limit is inclusive: a distance of 8192 samples still uses the live gain 0.9 * 0.5 =
    // 0.45, while 8193 switches to the timeline's 0.7.
    const Case cases[] = {
        { "live rack, stopped", 0, -1, false, true, 0.7f, 0.9 * 0.5 },
        { "live rack, not in the order", 0, -1, false, false, 0.7f, 0.5 },
        { "live rack, rack stopped", 0, -1, true, true, 0.7f, 0.9 * 0.5 },
        { "live rack, in step", 0, kUnitPosition + 8192, true, true, 0.7f, 0.9 * 0.5 },
        { "live rack, out of step", 0, kUnitPosition + 8193, true, true, 0.7f, 0.7 },
        { "live rack, out of step, empty bin", 0, kUnitPosition + 100000, true, true, 0.0f, 1.0 },
        { "rack gone, stopped", 2000, -1, false, true, 0.7f, 1.0 },
        { "rack gone, playing", 2000, -1, true, true, 0.7f, 0.7 },
        { "rack gone, playing, empty bin", 2000, -1, true, true, 0.0f, 1.0 },
        { "rack heartbeat just stale", 1000, -1, false, true, 0.7f, 1.0 },
    };
    // One unit runs through all the cases and keeps slot 0, so every case must set each header
    // value it depends on.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& h = rack.header();
        store (h.sagGain, 0.5f);
        store (h.busbarDrop[2], 0.1f);
        store (h.hostPosition, c.hostPosition);
        store (h.sagTimeline[1000], c.timeline);
        // Puts slot 0 at rack position 2, the position whose busbarDrop was set above. An empty
        // order leaves the unit without a position and so without a drop.
        c.inOrder ? rack.setOrder ({ -1, -1, 0 }) : rack.setOrder ({});
        // Stored right before the update, so the age the unit sees stays close to hostAgeMs.
        store (h.hostHeartbeat, platform::tickMilliseconds() - c.hostAgeMs);

        const double gain = unit.update (c.playing ? kUnitPosition : -1, c.playing, 1.0);
        EXPECT_NEAR (gain, c.expected, 1e-7);
        EXPECT_EQ (unit.getSupplyGain(), gain);
    }
}

// A slot keeps its typeName after its owner is cleared, and a unit that lost its slot prefers a
// free one carrying its own type over a lower free index.
TEST_F (ChassisClientTest, RetakesTheSlotOfItsTypeAfterLosingIt)
{
    auto mu = makeUnit ("JX Mu");
    mu->update (-1, false, 1.0);
    // The order of updates gives mu slot 0, this unit slot 1 and pre slot 2.
    unit.update (-1, false, 1.0);
    auto pre = makeUnit ("JX Pre");
    pre->update (-1, false, 1.0);
    ASSERT_EQ (unit.getSlotIndex(), 1);

    // Silent for 30 s: the rack frees the slot; meanwhile slot 0 became free too.
    store (rack.slot (1).owner, 0u);
    // Destroying mu frees slot 0, which still carries the name JX Mu. A plain search for the first
    // free slot would now return 0 instead of 1.
    mu.reset();
    ASSERT_EQ (load (rack.slot (0).owner), 0u);

    unit.update (-1, false, 1.0);
    EXPECT_EQ (unit.getSlotIndex(), 1);
    EXPECT_EQ (load (rack.slot (1).owner), unit.getOwnerToken());

    // A slot another unit took over in the meantime is not released by our detach.
    store (rack.slot (1).owner, 0x1234u);
    // detach clears the owner only if it still holds this unit's token. Clearing it regardless
    // would evict the unit that has since claimed the slot.
    unit.detach();
    EXPECT_EQ (load (rack.slot (1).owner), 0x1234u);
}

// A full frame differs from a missing one: the unit stays mapped, so it tries for a slot at every
// block instead of waiting 200.
TEST_F (ChassisClientTest, FullFrameRetriesTheClaimEveryBlock)
{
    std::vector<std::unique_ptr<ChassisClient>> others;
    for (int i = 0; i < kChassisSlotCount; ++i)
    {
        others.push_back (makeUnit ("JX Opto"));
        others.back()->update (-1, false, 1.0);
    }
    store (rack.header().sagGain, 0.5f);
    rack.setOrder ({ 0, 1, 2, 3, 4, 5, 6, 7 });

    // A sag gain of 0.5 is already in force, but a unit without a slot runs at unity.
    EXPECT_EQ (unit.update (-1, false, 1.0), 1.0);
    EXPECT_EQ (unit.getSlotIndex(), -1);
    EXPECT_TRUE (unit.isMapped());

    others[5].reset();
    // The claim and the gain happen in the same call, so the block that wins the slot already
    // follows the rack's 0.5.
    EXPECT_EQ (unit.update (-1, false, 1.0), 0.5);
    EXPECT_EQ (unit.getSlotIndex(), 5);
}

TEST_F (ChassisClientTest, FrameChangeReleasesTheOldSlotAndJoinsTheNewFrameAtOnce)
{
    // Same namespace but frame 2, with a sag gain of 0.25 that shows which frame the unit is
    // following.
    test::FakeRack second (ns, 2);
    second.runIdle();
    store (second.header().sagGain, 0.25f);
    second.setOrder ({ 0 });

    unit.update (-1, false, 1.0);
    ASSERT_EQ (load (rack.slot (0).owner), unit.getOwnerToken());

    // Frees the old slot within the call itself, without waiting for an update. The next update
    // opens frame 2, claims there and returns its gain at once.
    unit.selectFrame (2);
    EXPECT_EQ (load (rack.slot (0).owner), 0u);
    EXPECT_EQ (unit.update (-1, false, 1.0), 0.25);
    EXPECT_EQ (load (second.slot (0).owner), unit.getOwnerToken());

    unit.selectFrame (2); // same frame: slot kept
    EXPECT_EQ (unit.getSlotIndex(), 0);
    unit.selectFrame (9); // clamped to 4
    EXPECT_EQ (unit.getFrame(), 4);
}

TEST_F (ChassisClientTest, DestructionFreesTheSlotAndPreparedUnitsKeepIt)
{
    {
        auto temporary = makeUnit ("JX QF");
        temporary->update (-1, false, 1.0);
        ASSERT_EQ (temporary->getSlotIndex(), 0);
        // Preparing again with another rate and noise floor must not give up the slot, or a change
        // of host settings could move the unit to another one.
        temporary->prepare (96000.0, "JX QF", 0.3f, 0.3f, 0.5f, -70.0f);
        temporary->update (-1, false, 1.0);
        EXPECT_EQ (temporary->getSlotIndex(), 0);
    }
    EXPECT_EQ (load (rack.slot (0).owner), 0u);
    EXPECT_STREQ (rack.slot (0).typeName, "JX QF"); // names stay for the rack order
}

// publish splits a block into entries of at most 1024 samples, each with its own position and
// count, while the slot's blockSize records the whole block.
TEST_F (ChassisClientTest, RingEntriesCarryChunksOfAtMost1024Samples)
{
    struct Case
    {
        int blockSize;
        std::vector<uint32_t> counts;
    };
    const Case cases[] = {
        { 2500, { 1024, 1024, 452 } },
        { 4096, { 1024, 1024, 1024, 1024 } },
        { 1, { 1 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.blockSize);
        // Each case has its own writer, and its destruction at the end of the pass frees the slot
        // for the next one. Ring contents can outlast a writer, so the checks below compare
        // against a snapshot taken before publishing.
        ChassisClient writer (ns);
        writer.prepare (kRate, "JX Tape", 0.3f, 0.3f, 0.5f, -58.0f);
        writer.update (10000, true, 1.0);
        auto& slot = rack.slot (writer.getSlotIndex());
        int32_t before = load (slot.lastRingEntry);
        std::vector<uint32_t> sequences;
        for (const auto& entry : slot.ring)
            sequences.push_back (entry.sequence);

        const auto left = sine (c.blockSize, 0.5, 440.0);
        writer.publish (left.data(), nullptr, c.blockSize);

        int offset = 0;
        for (size_t i = 0; i < c.counts.size(); ++i)
        {
            // Writing continues after the last entry and wraps at the ring's length. In a new slot
            // lastRingEntry is -1, so the first chunk goes to index 0.
            const int index = int ((before + 1 + int (i)) % kChassisRingLength);
            const auto& entry = slot.ring[index];
            EXPECT_EQ (entry.count, c.counts[i]);
            // Each entry carries the timeline position of its own first sample: 10000, 11024 and
            // 12048 for the 2500-sample block.
            EXPECT_EQ (entry.position, 10000 + offset);
            // A completed write raises the sequence by 2. It is odd while the entry is being
            // written, which lets a reader reject a half-written one.
            EXPECT_EQ (entry.sequence, sequences[size_t (index)] + 2u);
            EXPECT_EQ (entry.left[0], left[size_t (offset)]);
            EXPECT_EQ (entry.right[c.counts[i] - 1], left[size_t (offset) + c.counts[i] - 1]); // mono copies left
            offset += int (c.counts[i]);
        }
        EXPECT_EQ (slot.lastRingEntry, (before + int (c.counts.size())) % kChassisRingLength);
        EXPECT_EQ (slot.blockSize, uint32_t (c.blockSize));
    }
}

TEST_F (ChassisClientTest, RingWrapsAndStoppedEntriesHaveNoPosition)
{
    unit.update (-1, false, 1.0);
    const auto block = sine (1024, 0.5, 100.0);
    for (int i = 0; i < 20; ++i)
        unit.publish (block.data(), block.data(), 1024);
    // Twenty one-entry blocks go into 16 entries, so the last one lands at index 19 - 16 = 3.
    // Entry 3 has then been written twice (sequence 4) and entry 4 once (sequence 2).
    EXPECT_EQ (ownSlot().lastRingEntry, 3);
    EXPECT_EQ (ownSlot().ring[3].position, -1);
    EXPECT_EQ (ownSlot().ring[3].sequence, 4u);
    EXPECT_EQ (ownSlot().ring[4].sequence, 2u);
}

TEST_F (ChassisClientTest, LevelEnvelopeAndHistory)
{
    unit.update (480000, true, 1.0);
    const std::vector<float> loud (4800, 0.5f);
    const std::vector<float> right (4800, -0.8f);
    unit.publish (loud.data(), right.data(), 4800);

    // The envelope follows the larger magnitude of the two channels, here |-0.8|. The block's 100
    // ms are 20 attack times, which leaves a residue of about e^-20, far below the tolerance.
    EXPECT_NEAR (unit.getEnvelope(), 0.8, 1e-6); // max of both channels, 5 ms attack over 100 ms
    EXPECT_FLOAT_EQ (ownSlot().level, float (unit.getEnvelope()));
    // The block covers 480000 to 484800, which are bins 1000 and 1010. Both ends are filled, and
    // every bin receives the envelope as it stands at the end of the block.
    for (int bin = 1000; bin <= 1010; ++bin)
        EXPECT_FLOAT_EQ (ownSlot().levelHistory[bin], float (unit.getEnvelope())) << bin;
    EXPECT_EQ (ownSlot().levelHistory[999], 0.0f);
    EXPECT_EQ (ownSlot().levelHistory[1011], 0.0f);

    unit.update (960000, false, 1.0); // stopped: no history
    unit.publish (loud.data(), nullptr, 4800);
    EXPECT_EQ (ownSlot().levelHistory[2000], 0.0f);

    // A block that ends beyond the timelines fills its first bin only.
    unit.update (57600000 - 100, true, 1.0);
    unit.publish (loud.data(), nullptr, 4800);
    // The start at 57599900 lies in bin 119999. The end would be in bin 120009, past the last bin,
    // so nothing after the first is written.
    EXPECT_GT (ownSlot().levelHistory[119999], 0.0f);

    const float hot[] = { 7.0f, std::nanf (""), INFINITY };
    unit.publish (hot, nullptr, 3);
    // A comparison with NaN is false, so this check also fails if a NaN or infinite sample has got
    // into the envelope.
    EXPECT_LE (unit.getEnvelope(), 1.0);
}

// Neighbours publish distinct signals while playing; a unit at each position hears exactly the
// positions directly above and below that hold an owned slot.
TEST_F (ChassisClientTest, CrosstalkComesOnlyFromOccupiedAdjacentPositions)
{
    constexpr int kBlock = 512;
    constexpr int64_t kPosition = 48000;
    struct Case
    {
        const char* what;
        std::vector<int> order; // slot per rack position, -1 empty; slot 0 is the listener
        int releasedSlot; // a slot whose unit has gone (owner 0) though it keeps its position
        std::vector<int> heard; // slots the listener hears
    };
    const Case cases[] = {
        { "top position", { 0, 1, 2 }, -1, { 1 } },
        { "bottom position", { 3, 4, 5, 6, 7, 2, 1, 0 }, -1, { 1 } },
        { "both sides", { 1, 0, 2 }, -1, { 1, 2 } },
        { "empty position above", { -1, 0, 2 }, -1, { 2 } },
        { "released neighbour", { 1, 0, 2 }, 1, { 2 } },
    };

    // Claims slot 0 first, so neighbour i of the loop below gets slot i and its signals sit at
    // index i - 1.
    unit.update (kPosition, true, 1.0);
    ASSERT_EQ (unit.getSlotIndex(), 0);
    std::vector<std::unique_ptr<ChassisClient>> neighbours;
    std::vector<std::vector<float>> signalsLeft, signalsRight;
    for (int i = 1; i < kChassisSlotCount; ++i)
    {
        neighbours.push_back (makeUnit ("JX Pre"));
        neighbours.back()->update (kPosition, true, 1.0);
        // Amplitude and frequency differ from one neighbour to the next, so hearing the wrong slot
        // cannot pass for the right one.
        signalsLeft.push_back (sine (kBlock, 0.3 + 0.05 * i, 300.0 * i));
        signalsRight.push_back (sine (kBlock, 0.2, 170.0 * i, 1.0));
        neighbours.back()->publish (signalsLeft.back().data(), signalsRight.back().data(), kBlock);
    }

    store (rack.header().crosstalk, 1.0f);
    // The broadcast character selects the 600 Hz corner and the 0.5 channel mix that the reference
    // uses below.
    store (rack.header().character, kChassisCharacterBroadcast);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new listener for each case, because the reference assumes filters at zero. The
        // fixture's unit has to detach first so that the listener can take slot 0.
        ChassisClient listener (ns);
        listener.prepare (kRate, "JX FET", 0.3f, 0.4f, 0.5f, -66.0f);
        unit.detach();
        listener.update (kPosition, true, 1.0);
        ASSERT_EQ (listener.getSlotIndex(), 0);
        std::vector<int32_t> order (c.order.begin(), c.order.end());
        // Positions beyond the case's list are set to -1, so nothing from the previous case's
        // order remains.
        for (int p = 0; p < kChassisRackPositions; ++p)
            store (rack.header().rackOrder[p], p < int (order.size()) ? order[size_t (p)] : -1);
        if (c.releasedSlot >= 0)
            store (rack.slot (c.releasedSlot).owner, 0u);

        // The count includes the listener's own slot and the neighbours too far away to be heard.
        // A released slot lowers it by one, which makes the remaining neighbour slightly louder.
        const int occupied = c.releasedSlot >= 0 ? kChassisSlotCount - 1 : kChassisSlotCount;
        std::vector<double> expectedLeft (kBlock, 0.0), expectedRight (kBlock, 0.0);
        for (const int s : c.heard)
        {
            ReferenceCrosstalk reference { crosstalkGain (1.0, occupied), filterCoeff (true), 0.5 };
            for (int k = 0; k < kBlock; ++k)
                reference.add (signalsLeft[size_t (s - 1)][size_t (k)], signalsRight[size_t (s - 1)][size_t (k)],
                               expectedLeft[size_t (k)], expectedRight[size_t (k)]);
        }

        // The buffers start silent, so what they hold afterwards is the interference alone.
        std::vector<float> left (kBlock, 0.0f), right (kBlock, 0.0f);
        listener.injectInterference (left.data(), right.data(), kBlock);
        for (int k = 0; k < kBlock; ++k)
        {
            ASSERT_NEAR (left[size_t (k)], expectedLeft[size_t (k)], 1e-7) << k;
            ASSERT_NEAR (right[size_t (k)], expectedRight[size_t (k)], 1e-7) << k;
        }

        // Gives the released slot back to its neighbour, because later cases expect it to be
        // occupied.
        if (c.releasedSlot >= 0)
            store (rack.slot (c.releasedSlot).owner, neighbours[size_t (c.releasedSlot - 1)]->getOwnerToken());
    }
}

TEST_F (ChassisClientTest, ShortBlockReadsTheStartOfTheNewestEntry)
{
    auto neighbour = makeUnit ("JX Opto");
    neighbour->update (0, true, 1.0);
    const auto signal = sine (4096, 0.5, 2000.0);
    // Fills four entries of 1024 samples, the newest of which begins at sample 3072.
    neighbour->publish (signal.data(), nullptr, 4096);

    // Places the listener exactly at the newest entry's position. Its 512 samples must therefore
    // equal samples 3072 to 3583 of the signal, not the last 512 of the entry.
    unit.update (3072, true, 1.0);
    rack.setOrder ({ neighbour->getSlotIndex(), unit.getSlotIndex() });
    store (rack.header().crosstalk, 2.0f / 3.0f);

    ReferenceCrosstalk reference { crosstalkGain (2.0 / 3.0, 2), filterCoeff (false), 0.32 };
    std::vector<float> mono (512, 0.0f);
    // A null right channel makes the listener mono. The neighbour's mono signal fills both
    // channels of its entry, so the left output still includes the cross-channel share.
    unit.injectInterference (mono.data(), nullptr, 512);
    for (int k = 0; k < 512; ++k)
    {
        double expected = 0.0, unused = 0.0;
        reference.add (signal[size_t (3072 + k)], signal[size_t (3072 + k)], expected, unused);
        ASSERT_NEAR (mono[size_t (k)], expected, 1e-7) << k;
    }
}

// Without a usable entry the neighbour is heard as filtered noise at its noise floor.
TEST_F (ChassisClientTest, NeighbourFallsBackToItsNoiseFloor)
{
    // A floor of -20 dB gives an amplitude of 0.1, loud enough to compare sample by sample.
    auto neighbour = makeUnit ("JX Opto", -20.0f);
    neighbour->update (0, true, 1.0);
    const auto signal = sine (512, 0.5, 1000.0);
    neighbour->publish (signal.data(), nullptr, 512);
    unit.update (0, true, 1.0);
    rack.setOrder ({ neighbour->getSlotIndex(), unit.getSlotIndex() });
    store (rack.header().crosstalk, 1.0f);
    auto& entry = rack.slot (neighbour->getSlotIndex()).ring[0];

    struct Case
    {
        const char* what;
        int64_t listenerPosition;
        bool playing;
        uint32_t sequenceBump; // 1 leaves the entry "being written"
    };
    // The neighbour's one entry is at position 0. Each case spoils a different condition: no
    // position to compare, a distance beyond the step limit, and an odd sequence.
    const Case cases[] = {
        { "transport stopped", -1, false, 0 },
        { "out of step", 100000, true, 0 },
        { "entry being written", 0, true, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ChassisClient listener (ns);
        listener.prepare (kRate, "JX FET", 0.3f, 0.4f, 0.5f, -66.0f);
        unit.detach();
        listener.update (c.listenerPosition, c.playing, 1.0);
        rack.setOrder ({ neighbour->getSlotIndex(), listener.getSlotIndex() });
        entry.sequence += c.sequenceBump;

        ReferenceCrosstalk reference { crosstalkGain (1.0, 2), filterCoeff (false), 0.32 };
        // The starting values and the step below must equal the client's own, and each channel
        // runs its own generator. The match holds for a fresh listener's first block, since the
        // generators run on afterwards.
        uint32_t seedLeft = 0x9e3779b9u, seedRight = 0x7f4a7c15u;
        const double amplitude = std::pow (10.0, -20.0 / 20.0);
        std::vector<float> left (256, 0.0f), right (256, 0.0f);
        listener.injectInterference (left.data(), right.data(), 256);
        for (int k = 0; k < 256; ++k)
        {
            // Unsigned arithmetic wraps at 32 bits, which is part of the sequence.
            seedLeft = seedLeft * 1664525u + 1013904223u;
            seedRight = seedRight * 1664525u + 1013904223u;
            double expectedLeft = 0.0, expectedRight = 0.0;
            // Dropping the low 8 bits leaves 0 to 16777215. Dividing by 8388608 and subtracting 1
            // maps that to the range from -1 up to just below 1.
            reference.add ((double (seedLeft >> 8) / 8388608.0 - 1.0) * amplitude,
                           (double (seedRight >> 8) / 8388608.0 - 1.0) * amplitude, expectedLeft, expectedRight);
            ASSERT_NEAR (left[size_t (k)], expectedLeft, 1e-9) << k;
            ASSERT_NEAR (right[size_t (k)], expectedRight, 1e-9) << k;
        }
        // Makes the sequence even again, so the entry is complete for whatever runs next.
        entry.sequence -= c.sequenceBump;
    }
}

// The crosstalk amount gates the whole injection: at 0 it silences the neighbour's noise and the
// ripple too, even with a ripple level of 0.5.
TEST_F (ChassisClientTest, NoCrosstalkAmountMeansNoRippleEither)
{
    auto neighbour = makeUnit ("JX Opto", -20.0f);
    neighbour->update (-1, false, 1.0);
    unit.update (-1, false, 1.0);
    rack.setOrder ({ neighbour->getSlotIndex(), unit.getSlotIndex() });
    store (rack.header().rippleLevel, 0.5f);
    store (rack.header().crosstalk, 0.0f);

    auto block = sine (512, 0.25, 100.0);
    const auto original = block;
    unit.injectInterference (block.data(), block.data(), 512);
    EXPECT_EQ (block, original);
}

// Sets up a rack that hums at 60 Hz mains with the unit alone in the order, so an injected block
// holds ripple and no crosstalk.
class ChassisRippleTest : public ChassisClientTest
{
protected:
    ChassisRippleTest()
    {
        // Must not be 0, because a zero crosstalk amount switches the ripple off as well.
        store (rack.header().crosstalk, 0.5f);
        store (rack.header().rippleLevel, 0.4f);
        store (rack.header().mainsHz, int32_t (60));
        rack.setOrder ({ 0 });
    }

    // Runs one block into a silent mono buffer and returns what was injected. The client's ripple
    // state moves on with each call, so the order of calls matters.
    std::vector<float> rippleOf (ChassisClient& client, int64_t position, bool playing, int n)
    {
        client.update (position, playing, 1.0);
        std::vector<float> block (size_t (n), 0.0f);
        client.injectInterference (block.data(), nullptr, n);
        return block;
    }
};

TEST_F (ChassisRippleTest, StoppedRippleRunsOnFromBlockToBlock)
{
    const auto whole = rippleOf (unit, -1, false, 1024);
    // Resets the ripple's phase and filter, so the two half blocks start where the whole one did.
    // The comparison is exact, so no state may be lost or rounded between blocks.
    unit.prepare (kRate, "JX FET", 0.30f, 0.40f, 0.50f, -66.0f);
    auto first = rippleOf (unit, -1, false, 512);
    const auto second = rippleOf (unit, -1, false, 512);
    first.insert (first.end(), second.begin(), second.end());
    EXPECT_EQ (first, whole);

    // A sawtooth at twice the mains frequency, smoothed, scaled by pickup x level x 0.5.
    float peak = 0.0f;
    for (const float v : whole)
        peak = std::max (peak, std::fabs (v));
    // Pickup 0.5 * level 0.4 * 0.5 gives a scale of 0.1, and a sawtooth reaching 0.5 tops out at
    // 0.05. Smoothing rounds the peaks but must leave them above 0.04.
    EXPECT_GT (peak, 0.5f * 0.4f * 0.5f * 0.4f);
    EXPECT_LE (peak, 0.5f * 0.4f * 0.5f * 0.5f);
}

TEST_F (ChassisRippleTest, PlayingRippleIsLockedToTheTimeline)
{
    constexpr int64_t kPosition = 123457;
    auto other = makeUnit ("JX FET");
    // Positions 0 and 2 are not adjacent, so the two units stay apart whichever of them holds slot
    // 0.
    rack.setOrder ({ 0, -1, 1 }); // apart, so neither hears the other
    other->update (-1, false, 1.0);
    rippleOf (*other, 777, true, 333); // a different history

    const auto fresh = rippleOf (unit, kPosition, true, 1024);
    const auto withHistory = rippleOf (*other, kPosition, true, 1024);
    // While playing, the phase comes from the position, so just the low-pass remembers earlier
    // blocks. The 400 samples skipped are one ripple period at 120 Hz.
    for (size_t k = 400; k < 1024; ++k) // once the low-pass has forgotten its history
        ASSERT_NEAR (fresh[k], withHistory[k], 1e-7) << k;
}

TEST_F (ChassisRippleTest, NoRippleWithoutLevelOrMains)
{
    // Either value at 0 is enough to silence the ripple, so each is zeroed in turn while the other
    // stays valid.
    for (const auto& [level, mains] : { std::pair { 0.0f, 50 }, std::pair { 0.4f, 0 } })
    {
        store (rack.header().rippleLevel, level);
        store (rack.header().mainsHz, int32_t (mains));
        const auto block = rippleOf (unit, -1, false, 256);
        EXPECT_EQ (block, std::vector<float> (256, 0.0f));
    }

    double level = 0, mains = 0;
    // The loop's last pass left the mains frequency at 0, so the call reports no ripple although
    // the level is 0.4.
    EXPECT_FALSE (unit.readMainsRipple (level, mains));
    store (rack.header().rippleLevel, 0.4f);
    store (rack.header().mainsHz, int32_t (50));
    EXPECT_TRUE (unit.readMainsRipple (level, mains));
    EXPECT_FLOAT_EQ (float (level), 0.4f);
    EXPECT_EQ (mains, 50.0);
}

// The engines' rail: the supply gain per sample, carrying the same mains ripple the injection
// hears, at full depth and without the pickup, on its own sawtooth.
TEST_F (ChassisRippleTest, SupplyRippleModulatesTheSupplyGainAroundItsValue)
{
    // supplyRipple takes the gain settled by the latest update, so an update has to come first.
    unit.update (-1, false, 1.0);
    std::vector<float> rail (2048, 0.0f);
    supplyRipple (unit, rail.data(), (int) rail.size());

    const auto gain = (float) unit.getSupplyGain();
    const auto [lowest, highest] = std::minmax_element (rail.begin(), rail.end());
    EXPECT_LT (*lowest, gain);
    EXPECT_GT (*highest, gain);
    EXPECT_LE (*highest - gain, 0.5f * 0.4f * gain + 1e-6f);   // |v| < 0.5, level 0.4

    // Twice the mains frequency: the rail repeats every rate / 120 samples once settled.
    const int period = (int) std::lround (kRate / 120.0);
    // 48000 / 120 gives a period of 400 samples. The first 1024 are skipped because the low-pass
    // is still settling from zero.
    for (size_t k = 1024; k + (size_t) period < rail.size(); ++k)
        ASSERT_NEAR (rail[k], rail[k + (size_t) period], 2e-4f) << k;

    // Block by block it runs on, as one long block would.
    unit.prepare (kRate, "JX FET", 0.30f, 0.40f, 0.50f, -66.0f);
    // prepare restarts the ripple phase, and the update settles the gain again before the two
    // halves are rendered.
    unit.update (-1, false, 1.0);
    std::vector<float> halves (2048, 0.0f);
    supplyRipple (unit, halves.data(), 1024);
    supplyRipple (unit, halves.data() + 1024, 1024);
    EXPECT_EQ (halves, rail);
}

TEST_F (ChassisRippleTest, SupplyRippleIsThePlainGainWithoutRippleOrRack)
{
    store (rack.header().rippleLevel, 0.0f);
    unit.update (-1, false, 1.0);
    const double phaseBefore = unit.supplyRipplePhase;
    // Filled with -1 so that a sample supplyRipple failed to write would show up.
    std::vector<float> rail (256, -1.0f);
    supplyRipple (unit, rail.data(), (int) rail.size());
    EXPECT_EQ (rail, std::vector<float> (256, (float) unit.getSupplyGain()));
    // Without ripple the phase must stand still as well, not merely go unheard.
    EXPECT_EQ (unit.supplyRipplePhase, phaseBefore);

    ChassisClient alone (test::uniqueNamespace());
    alone.prepare (kRate, "JX Opto", 0.3f, 0.3f, 0.5f, -66.0f);
    alone.update (-1, false, 1.0);
    supplyRipple (alone, rail.data(), (int) rail.size());
    EXPECT_EQ (rail, std::vector<float> (256, 1.0f));
}

// A rack that departed (or stalled) leaves its last ripple level and rack order in the segment;
// the unit must not go on hearing them, stopped or playing.
TEST_F (ChassisRippleTest, StaleRackGivesNeitherCrosstalkNorRipple)
{
    unit.update (-1, false, 1.0);
    auto neighbour = makeUnit ("JX FET");
    neighbour->update (-1, false, 1.0);
    rack.setOrder ({ unit.getSlotIndex(), neighbour->getSlotIndex() });

    // Both transport states are tried because a stopped unit and a playing one take their gain and
    // ripple phase from different sources.
    for (const bool playing : { false, true })
    {
        SCOPED_TRACE (playing ? "playing" : "stopped");
        const int64_t position = playing ? 48000 : -1;

        // The previous pass left the heartbeat stale, so it has to be renewed before the live
        // check.
        store (rack.header().hostHeartbeat, platform::tickMilliseconds());
        const auto alive = rippleOf (unit, position, playing, 256);
        EXPECT_TRUE (unit.isRackAlive());
        EXPECT_NE (alive, std::vector<float> (256, 0.0f)) << "a live rack hums";

        // Half a second past the limit, so the result does not hinge on timing at the boundary.
        // Everything else in the header keeps its live values.
        store (rack.header().hostHeartbeat, platform::tickMilliseconds() - kChassisHostAliveMs - 500);
        EXPECT_EQ (rippleOf (unit, position, playing, 256), std::vector<float> (256, 0.0f));
        EXPECT_FALSE (unit.isRackAlive());

        std::vector<float> rail (256, -1.0f);
        supplyRipple (unit, rail.data(), (int) rail.size());
        EXPECT_EQ (rail, std::vector<float> (256, (float) unit.getSupplyGain()));
    }
}

// Units on different threads race for the slots; each maps its own view, as plug-ins in other
// processes would.
TEST_F (ChassisClientTest, ConcurrentClaimsNeverShareASlot)
{
    // More units than slots, so some must end up without one.
    constexpr int kUnits = 12;
    std::vector<std::unique_ptr<ChassisClient>> units;
    for (int i = 0; i < kUnits; ++i)
        units.push_back (makeUnit (i % 2 == 0 ? "JX FET" : "JX Mu"));

    std::atomic<bool> go { false };
    std::vector<std::thread> threads;
    for (auto& u : units)
        threads.emplace_back ([&go, client = u.get()] {
            // Every thread waits here until all have started, so that their first claims collide.
            while (! go.load())
                std::this_thread::yield();
            // A unit that loses a claim can try again at its next block, because a full frame is
            // retried every block.
            for (int block = 0; block < 50; ++block)
                client->update (-1, false, 1.0);
        });
    go = true;
    // Joining ends the threads' work on the clients, so their slot indices can be read below
    // without locking.
    for (auto& t : threads)
        t.join();

    std::vector<int> holders (kChassisSlotCount, 0);
    int withSlot = 0;
    for (auto& u : units)
        if (u->getSlotIndex() >= 0)
        {
            ++withSlot;
            ++holders[size_t (u->getSlotIndex())];
            // The client's own view must agree with the segment: the slot it believes it holds
            // carries its token.
            EXPECT_EQ (load (rack.slot (u->getSlotIndex()).owner), u->getOwnerToken());
        }
    EXPECT_EQ (withSlot, kChassisSlotCount);
    // One holder per slot rules out both a shared slot and one left free while units were waiting.
    EXPECT_EQ (holders, std::vector<int> (kChassisSlotCount, 1));
}
} // namespace
} // namespace jx
