#include "SlotTestRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace jx::strip;
using namespace jx::strip::test;

namespace
{
constexpr int numEngines = CompSlot::numEngines;

// A band-limited, low-level noise: every engine passes it nearly untouched, so where it comes
// out in time shows the engine's delay.
Signal quietNoise()
{
    auto samples = std::make_shared<std::vector<float>> (96000 * 4);
    std::mt19937 random (7);
    std::normal_distribution<float> gauss (0.0f, 0.003f);
    float low = 0.0f;
    for (auto& x : *samples)
        x = (low += (gauss (random) - low) * 0.05f);
    return [samples] (int channel, int i) { return (*samples)[(size_t) ((i + channel * 17) % (int) samples->size())]; };
}

// The whole-sample lag (0..maxLag) at which out best matches the input.
int bestLag (const std::vector<float>& out, const Signal& in, int maxLag, int from)
{
    int best = -1;
    double bestError = std::numeric_limits<double>::max();
    for (int lag = 0; lag <= maxLag; ++lag)
    {
        double error = 0.0;
        for (int i = from; i < (int) out.size(); ++i)
        {
            const double e = out[(size_t) i] - in (0, i - lag);
            error += e * e;
        }
        if (error < bestError)
        {
            bestError = error;
            best = lag;
        }
    }
    return best;
}

// -------------------------------------------------------------------------------------------
// One latency for every engine, at every rate: the largest engine latency. Out, the slot is
// that delay exactly; in, every engine's output lines up with it.

class SlotLatency : public ::testing::TestWithParam<double>
{
};

TEST_P (SlotLatency, IsTheSameForEveryEngineAndAlignsEachOfThem)
{
    const double rate = GetParam();
    SlotRig rig (withEngine (0), rate);
    const int latency = rig.slot->latency();

    int largest = 0;
    for (int e = 0; e < numEngines; ++e)
        largest = std::max (largest, rig.slot->engineLatency (e));
    EXPECT_EQ (latency, largest);
    if (rate < 88200.0)
        EXPECT_GT (latency, 0);

    const auto noise = quietNoise();
    for (int e = 0; e < numEngines; ++e)
    {
        SCOPED_TRACE (engineName (e));

        // Switched out: exactly the input, delayed.
        auto out = withEngine (e);
        out.in = false;
        SlotRig dry (out, rate);
        EXPECT_EQ (dry.slot->latency(), latency);
        const auto passed = dry.run (noise, 0.1);
        for (int i = 0; i < (int) passed.left.size(); ++i)
        {
            ASSERT_EQ (passed.left[(size_t) i], i < latency ? 0.0f : noise (0, i - latency)) << i;
            ASSERT_EQ (passed.right[(size_t) i], i < latency ? 0.0f : noise (1, i - latency)) << i;
        }
        EXPECT_EQ (passed.gainReductionDb, 0.0f);

        // In: the engine's output sits at the same delay.
        SlotRig wet (withEngine (e), rate);
        const auto heard = wet.run (noise, 0.25);
        EXPECT_EQ (bestLag (heard.left, noise, 2 * latency + 8, (int) (0.1 * rate)), latency);
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, SlotLatency, ::testing::Values (44100.0, 48000.0, 96000.0, 192000.0));

TEST (SlotLatency, NeverMovesWhenTheEngineChanges)
{
    SlotRig rig;
    const int latency = rig.slot->latency();
    for (int e : { 3, 1, 2, 0, 3 })
    {
        rig.controls.model = e;
        rig.block (dc (0.0));
        EXPECT_EQ (rig.slot->latency(), latency);
    }
}

// -------------------------------------------------------------------------------------------
// Engine crossfades: events in the middle of a fade. Blocks of 256 at 48 kHz; a fade takes
// 1440 samples, so two blocks in it stands at 0.36, five blocks in at 0.89.

constexpr float reversed = -1.0f, unchanged = -2.0f;

struct FadeEvent
{
    const char* name;
    bool in;                 // slot switched in
    int first, second;       // engines chosen at block 0 and after `blocks`
    int blocks;              // blocks between the two changes
    int source, target;      // what the slot does right after the second change
    bool fading;
    float position;          // fade position right after the second change (when fading);
                             // reversed: 1 - where it was; unchanged: where it was
};

class EngineFade : public ::testing::TestWithParam<FadeEvent>
{
};

TEST_P (EngineFade, FollowsTheEventMidFade)
{
    const auto& e = GetParam();
    auto c = withEngine (3);
    c.in = e.in;
    SlotRig rig (c);
    const auto tone = sine (0.1, 440.0, rig.rate);
    rig.block (tone);

    rig.controls.model = e.first;
    for (int b = 0; b < e.blocks; ++b)
        rig.block (tone);
    const float before = rig.slot->fadePosition();

    rig.controls.model = e.second;
    rig.slot->setControls (rig.controls);

    EXPECT_EQ (rig.slot->fadeSource(), e.source);
    EXPECT_EQ (rig.slot->fadeTarget(), e.target);
    EXPECT_EQ (rig.slot->isCrossfading(), e.fading);
    if (e.fading)
    {
        if (e.position == reversed)
            EXPECT_FLOAT_EQ (rig.slot->fadePosition(), 1.0f - before);
        else if (e.position == unchanged)
            EXPECT_EQ (rig.slot->fadePosition(), before);
        else
            EXPECT_FLOAT_EQ (rig.slot->fadePosition(), e.position);
    }

    // Every fade ends on the engine last chosen, after 30 ms at most.
    rig.run (tone, 0.035);
    EXPECT_FALSE (rig.slot->isCrossfading());
    EXPECT_EQ (rig.slot->activeEngine(), e.second);
}

INSTANTIATE_TEST_SUITE_P (
    Events, EngineFade,
    ::testing::Values (FadeEvent { "ChosenBackEarlyReverses", true, 2, 3, 2, 2, 3, true, reversed },
                       FadeEvent { "ChosenBackLateReverses", true, 0, 3, 5, 0, 3, true, reversed },
                       FadeEvent { "ThirdEngineEarlyStartsFromTheSource", true, 2, 1, 2, 3, 1, true, 0.0f },
                       FadeEvent { "ThirdEngineLateStartsFromTheTarget", true, 2, 0, 5, 2, 0, true, 0.0f },
                       FadeEvent { "TargetAgainChangesNothing", true, 1, 1, 2, 3, 1, true, unchanged },
                       FadeEvent { "OutChangesAtOnce", false, 2, 0, 2, 0, 0, false, 1.0f }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (EngineFade, TakesThirtyMilliseconds)
{
    SlotRig rig (withEngine (3));
    rig.controls.model = 2;
    rig.slot->setControls (rig.controls);
    const int fadeSamples = (int) std::ceil (0.03 * rig.rate);
    int ran = 0;
    while (rig.slot->isCrossfading() && ran < 10 * fadeSamples)
    {
        rig.block (dc (0.0));
        ran += rig.blockSize;
    }
    EXPECT_GE (ran, fadeSamples);
    EXPECT_LT (ran, fadeSamples + rig.blockSize);
}

// -------------------------------------------------------------------------------------------
// In and out: 30 ms fades to and from the delayed dry signal; the meter follows the fade.

TEST (SlotInOut, FadesToTheDelayedDryAndBackAndScalesTheMeter)
{
    auto c = withEngine (3);
    c.vcathresh = -40.0f;
    SlotRig rig (c);
    const auto tone = sine (0.5, 300.0, rig.rate);
    rig.run (tone, 0.3);
    const float engaged = rig.slot->gainReductionDb();
    ASSERT_GT (engaged, 3.0f);

    rig.controls.in = false;
    rig.block (tone);
    const float halfway = rig.slot->inLevel();
    EXPECT_GT (halfway, 0.0f);
    EXPECT_LT (halfway, 1.0f);
    EXPECT_GT (rig.slot->gainReductionDb(), 0.0f);
    EXPECT_LT (rig.slot->gainReductionDb(), engaged);

    rig.run (tone, 0.03);
    const int latency = rig.slot->latency();
    const int start = rig.position;
    const auto out = rig.run (tone, 0.02);
    for (int i = 0; i < (int) out.left.size(); ++i)
        ASSERT_EQ (out.left[(size_t) i], tone (0, start + i - latency));
    EXPECT_EQ (rig.slot->gainReductionDb(), 0.0f);

    // Back in: the wet fades in again over 30 ms.
    rig.controls.in = true;
    rig.block (tone);
    EXPECT_GT (rig.slot->inLevel(), 0.0f);
    EXPECT_LT (rig.slot->inLevel(), 1.0f);
    rig.run (tone, 0.3);
    EXPECT_EQ (rig.slot->inLevel(), 1.0f);
    EXPECT_NEAR (rig.slot->gainReductionDb(), engaged, 0.5f);
}

TEST (SlotInOut, SwitchedBackMidFadeTurnsRound)
{
    SlotRig rig (withEngine (1));
    rig.controls.in = false;
    rig.block (dc (0.0));
    rig.block (dc (0.0));
    const float level = rig.slot->inLevel();
    rig.controls.in = true;
    rig.block (dc (0.0));
    // It rises again from where it was: no jump to either end.
    EXPECT_GT (rig.slot->inLevel(), level);
    EXPECT_LT (rig.slot->inLevel(), 1.0f);
}

// -------------------------------------------------------------------------------------------
// Channels: a mono call on a stereo slot writes left only; the channel count is held in 1..2.

TEST (SlotChannels, MonoCallWritesLeftOnlyAndCountsAreHeld)
{
    for (int channels : { -1, 0, 1, 2, 3 })
    {
        SCOPED_TRACE (channels);
        CompSlot slot;
        slot.prepare (48000.0, 64, channels);
        std::vector<float> left (64, 0.25f);
        slot.process (left.data(), nullptr, 64);
        for (float x : left)
            ASSERT_TRUE (std::isfinite (x));
    }

    SlotRig rig (withEngine (2));
    std::vector<float> left (256, 0.3f), right (256, 0.7f);
    for (int b = 0; b < 8; ++b)
        rig.slot->process (left.data(), nullptr, 256);
    EXPECT_NE (left[255], 0.3f);
    EXPECT_EQ (right[0], 0.7f);
}

// -------------------------------------------------------------------------------------------
// Broken input: not a number, infinities and absurd levels give finite output, and every
// engine is back to work once the input is sound again.

TEST (SlotInput, BrokenSamplesGiveFiniteOutputAndEveryEngineRecovers)
{
    const float broken[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), 1.0e30f };
    for (int e = 0; e < numEngines; ++e)
    {
        SCOPED_TRACE (engineName (e));
        SlotRig rig (withEngine (e));
        SlotRig clean (withEngine (e));
        const auto tone = sine (0.1, 500.0, rig.rate);
        rig.run (tone, 0.1);
        clean.run (tone, 0.1);

        for (float bad : broken)
        {
            const auto out = rig.run ([&] (int, int i) { return i % 3 == 0 ? bad : tone (0, i); }, 0.02);
            clean.run (tone, 0.02);
            for (float x : out.left)
                ASSERT_TRUE (std::isfinite (x));
            EXPECT_TRUE (std::isfinite (rig.slot->gainReductionDb()));
        }

        // Later it sounds as if nothing had happened; the VCA's automatic release remembers an
        // overload with its 12 s time constant, so it takes longer.
        const double seconds = e == CompSlot::vcaEngine ? 40.0 : 3.0;
        rig.run (tone, seconds);
        clean.run (tone, seconds);
        const auto after = rig.run (tone, 0.2);
        const auto reference = clean.run (tone, 0.2);
        const double level = rms (after.left, 0, after.left.size());
        EXPECT_NEAR (20.0 * std::log10 (level / rms (reference.left, 0, reference.left.size())), 0.0, 0.5);
    }
}
} // namespace

namespace
{
double toDbfs (double x) { return 20.0 * std::log10 (std::max (x, 1.0e-12)); }

// -------------------------------------------------------------------------------------------
// Engine changes on a steady sine, measured against the same run without the change (the very
// same signal up to that sample): neither a third engine chosen mid-fade (the minority engine
// leaving) nor a freshly reset engine's first output may step.

TEST (EngineFade, ChangesLeaveNoStepOnASteadySine)
{
    struct Case
    {
        int first, second, third, blocks;   // third -1: a plain change from first to second
    };
    for (const auto& row : { Case { 3, 2, 0, 2 }, Case { 3, 2, 0, 4 }, Case { 1, 3, 2, 2 }, Case { 0, 1, 3, 4 },
                             Case { 3, 2, -1, 0 }, Case { 2, 1, -1, 0 }, Case { 1, 0, -1, 0 } })
    {
        SCOPED_TRACE (testing::Message() << engineName (row.first) << " -> " << engineName (row.second) << " -> "
                                         << (row.third >= 0 ? engineName (row.third) : "-") << " after " << row.blocks << " blocks");
        auto c = withEngine (row.first);
        c.fetthresh = -30.0f;
        c.vcathresh = -30.0f;
        c.optopeakreduction = 80.0f;
        const auto tone = sine (0.5, 1000.0, 48000.0);
        const auto render = [&] (bool change)
        {
            SlotRig rig (c);
            rig.run (tone, 0.5);
            int last = row.first;
            if (row.third >= 0)
            {
                rig.controls.model = last = row.second;
                rig.run (tone, row.blocks * rig.blockSize / rig.rate);
            }
            if (change)
                rig.controls.model = last = row.third >= 0 ? row.third : row.second;
            auto heard = rig.run (tone, 0.01);
            rig.run (tone, 0.03);
            EXPECT_EQ (rig.slot->leavingEngine(), -1);
            EXPECT_EQ (rig.slot->activeEngine(), last);
            return heard;
        };
        const auto cut = render (true);
        const auto kept = render (false);

        // The two runs part from here. A step is a jump in their difference: where the choice
        // is made (the minority engine leaving) and where the new engine's first output arrives,
        // one slot latency later. Elsewhere the difference moves as the fresh engine's gain
        // settles at its small share (reported, not a step).
        const int latency = SlotRig (c).slot->latency();
        const auto jumpAt = [&] (int i)
        {
            const auto difference = [&] (int j) { return j < 0 ? 0.0 : (double) cut.left[(size_t) j] - kept.left[(size_t) j]; };
            return std::abs (difference (i) - difference (i - 1));
        };
        double step = 0.0, settling = 0.0;
        for (int i = 0; i < 120; ++i)
        {
            const bool atEvent = i == 0 || std::abs (i - latency) <= 2;
            (atEvent ? step : settling) = std::max (atEvent ? step : settling, jumpAt (i));
        }
        std::printf ("engine change: step %.1f dBFS, movement while the new engine settles %.1f dBFS\n",
                     toDbfs (step), toDbfs (settling));
        EXPECT_LT (toDbfs (step), -60.0);
    }
}

// -------------------------------------------------------------------------------------------
// A slot switched back in with the engine it had is not reset: what its pads and oversampler
// held when it went out fades in with the in-ramp. Measured on silence after a -6 dBFS sine.

TEST (SlotInOut, StaleContentOnReturnWithTheSameEngineIsFadedIn)
{
    for (int e = 0; e < numEngines; ++e)
    {
        SCOPED_TRACE (engineName (e));
        SlotRig rig (withEngine (e));
        const auto tone = sine (0.5, 1000.0, rig.rate);
        rig.run (tone, 0.5);
        rig.controls.in = false;
        rig.run (tone, 0.05);
        rig.run (dc (0.0), 0.1);
        rig.controls.in = true;
        const auto back = rig.run (dc (0.0), 0.05);
        float peak = 0.0f;
        for (float x : back.left)
            peak = std::max (peak, std::abs (x));
        std::printf ("%s: stale content on return %.1f dBFS\n", engineName (e), toDbfs (peak));
        RecordProperty (std::string ("staleDbfs") + engineName (e), std::to_string (toDbfs (peak)));
        EXPECT_LT (toDbfs (peak), -20.0);
    }
}
} // namespace

namespace
{
// Blocks shorter than the slot latency: an engine coming in is run through the held input in
// pieces, and sounds as it does when the host's blocks are long.
TEST (EngineFade, ShortBlocksBringAnEngineInAsLongBlocksDo)
{
    const auto tone = sine (0.3, 700.0, 48000.0);
    const auto render = [&] (int block)
    {
        SlotRig rig (withEngine (3), 48000.0, block);
        EXPECT_GT (rig.slot->latency(), 16);
        rig.run (tone, 0.2);
        rig.controls.model = 2;
        return rig.run (tone, 0.04);
    };
    const auto shortBlocks = render (16);
    const auto longBlocks = render (256);
    for (size_t i = 0; i < shortBlocks.left.size(); ++i)
        ASSERT_NEAR (shortBlocks.left[i], longBlocks.left[i], 1.0e-4) << i;
}
} // namespace

namespace
{
// Quick successions while an engine is still leaving: each ends on the last choice, with the
// leaving engine gone once its share has run out.
TEST (EngineFade, QuickSuccessionsEndOnTheLastChoice)
{
    struct Case
    {
        const char* name;
        int choices[4];     // chosen one block apart, from the VCA
    };
    const Case cases[] = {
        { "third then back to the dominant", { 2, 0, 3, 3 } },
        { "third then the leaving one", { 2, 0, 2, 2 } },
        { "third then a fourth", { 2, 0, 1, 1 } },
        { "third then the third again", { 2, 0, 0, 0 } },
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        SlotRig rig (withEngine (3));
        const auto tone = sine (0.4, 300.0, rig.rate);
        rig.run (tone, 0.1);
        for (int choice : row.choices)
        {
            rig.controls.model = choice;
            const auto out = rig.block (tone);
            for (float x : out.left)
                ASSERT_TRUE (std::isfinite (x));
        }
        rig.run (tone, 0.05);
        EXPECT_EQ (rig.slot->leavingEngine(), -1);
        EXPECT_FALSE (rig.slot->isCrossfading());
        EXPECT_EQ (rig.slot->activeEngine(), row.choices[3]);
    }
}
} // namespace
