/*
 * Drives measureTransfer with a scripted slot and with the real CompSlot to pin down how a
 * compressor's transfer curve is measured. FakeSlot counts its blocks, so a test can predict the
 * exact length of a sweep: a warm-up, then lead-in, settling and measuring blocks at each level.
 * Its scripted reduction decides how long settling takes, its gain decides the level read back,
 * and its flags record whether the calls brought forced controls and mono blocks. The last test
 * runs the real engines instead, comparing a slot switched out with one switched in.
 */
#include "plugins/strip/dsp/CompTransferSweep.h"
#include "shell/dsp/ExactlyEqual.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace jx::strip;
namespace ts = jx::strip::transfer_sweep;

namespace
{
/** Stands in for a slot: a fixed gain, a scripted gain reduction; remembers what it was given. */
struct FakeSlot
{
    float gain = 1.0f;
    // Gives the reduction in dB from the number of blocks processed so far, not from the signal,
    // which makes settling repeatable. The default holds still at 0 dB.
    std::function<float (int blocks)> reductionAfter = [] (int) { return 0.0f; };

    int blocks = 0;
    bool monoOnly = true;
    bool controlsForced = true;
    CompSlot::Controls last;

    void setControls (const CompSlot::Controls& c)
    {
        last = c;
        // Once false it stays false, so a single call with the slot out, a rail other than exactly
        // 1 or quality off fails the test even if later calls are right.
        controlsForced = controlsForced && c.in && jx::exactlyEqual (c.rail, 1.0f) && c.quality;
    }

    void process (float* left, float* right, int n)
    {
        // The sweep must pass a null right channel and full blocks; one shorter or stereo block
        // clears the flag for good.
        monoOnly = monoOnly && right == nullptr && n == ts::blockSize;
        for (int i = 0; i < n; ++i)
            left[i] *= gain;
        ++blocks;
    }

    float gainReductionDb() const { return reductionAfter (blocks); }
};

const SweepShouldExit never = [] { return false; };

// Blocks a sweep processes when every level settles at its first settling step.
constexpr int settledSweepBlocks = ts::warmUpBlocks + ts::numLevels * (ts::leadInBlocks + ts::settleBlocks + ts::measureBlocks);
} // namespace

TEST (CompTransferSweep, InputLevelsRunFromMinus48To0In3DbSteps)
{
    FakeSlot slot;
    const auto curve = measureTransfer (slot, {}, 48000.0, never);
    ASSERT_TRUE (curve.has_value());
    // Index 16 gives -48 + 3 * 16 = 0 dB, the top of the sweep.
    for (int i = 0; i < ts::numLevels; ++i)
        EXPECT_FLOAT_EQ (curve->inDb[(size_t) i], -48.0f + 3.0f * (float) i);
}

struct GainCase
{
    const char* name;
    float gain;
    float expectedAtMinus48, expectedAt0;
};

class CompTransferSweepGain : public ::testing::TestWithParam<GainCase> {};

// The output is the sine's peak-equivalent level, floored at -90 dB (silence) and capped at +24.
TEST_P (CompTransferSweepGain, ReadsTheOutputLevelWithinItsLimits)
{
    FakeSlot slot;
    slot.gain = GetParam().gain;
    const auto curve = measureTransfer (slot, {}, 48000.0, never);
    ASSERT_TRUE (curve.has_value());
    EXPECT_NEAR (curve->outDb.front(), GetParam().expectedAtMinus48, 0.1f);
    EXPECT_NEAR (curve->outDb.back(), GetParam().expectedAt0, 0.1f);
    // A NaN compares false with both limits, so one that leaked into a level between the two ends
    // would fail here.
    for (auto out : curve->outDb)
    {
        EXPECT_GE (out, ts::floorDb);
        EXPECT_LE (out, ts::ceilingDb);
    }
}

// The expected values are input level plus gain in dB: a gain of 100 is +40 dB, so -48 reads -8,
// while 0 would read 40 and is capped at 24. Zero gain and NaN both have to end at the floor.
INSTANTIATE_TEST_SUITE_P (Levels, CompTransferSweepGain,
                          ::testing::Values (GainCase { "Unity", 1.0f, -48.0f, 0.0f },
                                             GainCase { "Silent", 0.0f, -90.0f, -90.0f },
                                             GainCase { "Plus40Db", 100.0f, -8.0f, 24.0f },
                                             GainCase { "NotANumber", std::numeric_limits<float>::quiet_NaN(), -90.0f, -90.0f }),
                          [] (const auto& test) { return std::string (test.param.name); });

TEST (CompTransferSweep, ASteadyGainReductionSettlesAtTheFirstStep)
{
    FakeSlot slot;
    slot.reductionAfter = [] (int) { return 3.0f; };
    ASSERT_TRUE (measureTransfer (slot, {}, 48000.0, never).has_value());
    EXPECT_EQ (slot.blocks, settledSweepBlocks);
}

// A step is a fixed number of samples, so a lower rate fits fewer into a second, and a started
// step counts whole: 20 * 44100 / 48000 = 18.4 becomes 19, and 20 * 8000 / 48000 = 3.3 becomes 4.
struct SettleCase
{
    const char* name;
    double rate;
    int stepsPerLevel;   // steps until one second of settling is spent
};

class CompTransferSweepRestless : public ::testing::TestWithParam<SettleCase> {};

// A reduction that never holds still gives up after a second of steps at each level.
TEST_P (CompTransferSweepRestless, GivesUpSettlingAfterOneSecondOfSteps)
{
    FakeSlot slot;
    // Readings settleBlocks apart differ by 1 dB wherever a step starts, because the quotient
    // grows by one and so flips between even and odd.
    slot.reductionAfter = [] (int blocks) { return (float) ((blocks / ts::settleBlocks) % 2); };
    ASSERT_TRUE (measureTransfer (slot, {}, GetParam().rate, never).has_value());
    const int perLevel = ts::leadInBlocks + ts::settleBlocks * GetParam().stepsPerLevel + ts::measureBlocks;
    EXPECT_EQ (slot.blocks, ts::warmUpBlocks + ts::numLevels * perLevel);
}

INSTANTIATE_TEST_SUITE_P (Rates, CompTransferSweepRestless,
                          ::testing::Values (SettleCase { "At48k", 48000.0, 20 }, SettleCase { "At44k1", 44100.0, 19 },
                                             SettleCase { "At8k", 8000.0, 4 }),
                          [] (const auto& test) { return std::string (test.param.name); });

TEST (CompTransferSweep, MeasuresTheEngineWhateverTheSlotSwitchRailAndQualitySay)
{
    FakeSlot slot;
    CompSlot::Controls controls;
    controls.in = false;
    controls.rail = 0.7f;
    controls.quality = false;
    controls.fetthresh = -40.0f;
    ASSERT_TRUE (measureTransfer (slot, controls, 48000.0, never).has_value());
    EXPECT_TRUE (slot.controlsForced);
    EXPECT_TRUE (slot.monoOnly);
    // controlsForced starts out true, so this check is also the proof that setControls was called
    // at all, and that the threshold passes through unchanged.
    EXPECT_EQ (slot.last.fetthresh, -40.0f);
}

// Stopping asks before every block and leaves with nothing, at once.
TEST (CompTransferSweep, AnExitRequestStopsBeforeTheNextBlockWithoutAResult)
{
    for (int allowed : { 0, 5, 12, 13, 100, settledSweepBlocks - 1 })
    {
        FakeSlot slot;
        int asked = 0;
        // With 5 allowed, the first five questions answer false and the sixth true, so exactly
        // five blocks run if the sweep asks once per block. The last count in the list stops one
        // block short of a whole sweep and must still give no curve.
        const auto curve = measureTransfer (slot, {}, 48000.0, [&] { return asked++ >= allowed; });
        EXPECT_FALSE (curve.has_value()) << allowed;
        EXPECT_EQ (slot.blocks, allowed);
    }
}

// The sweep forces the slot in: a slot switched out measures the same curve as one switched in.
TEST (CompTransferSweep, ASlotSwitchedOutShowsItsEnginesCurve)
{
    for (int engine = 0; engine < CompSlot::numEngines; ++engine)
    {
        CompSlot::Controls controls;
        controls.model = engine;
        controls.fetthresh = -36.0f;
        controls.vcathresh = -30.0f;
        controls.optopeakreduction = 80.0f;

        std::array<TransferCurve, 2> curves;
        for (bool in : { false, true })
        {
            // Each run gets a new slot, so no state left by the first sweep can colour the second.
            auto slot = std::make_unique<CompSlot>();
            controls.in = in;
            slot->setControls (controls);
            slot->prepare (48000.0, ts::blockSize, 1);
            const auto curve = measureTransfer (*slot, controls, 48000.0, never);
            ASSERT_TRUE (curve.has_value());
            curves[in ? 1 : 0] = *curve;
        }
        for (int i = 0; i < ts::numLevels; ++i)
            EXPECT_FLOAT_EQ (curves[0].outDb[(size_t) i], curves[1].outDb[(size_t) i]) << "engine " << engine << " level " << i;
        if (engine == CompSlot::fetEngine || engine == CompSlot::vcaEngine)
        {
            // The input spans 48 dB, so an output span under 40 dB means the engine took away more
            // than 8 dB. Without this, two curves could agree merely because the engine did
            // nothing.
            EXPECT_LT (curves[0].outDb.back() - curves[0].outDb.front(), 40.0f) << "engine " << engine << " does not compress";
        }
    }
}
