/*
 * Drives PreSlot through StageRig and checks its latency, level, set crossfades, glides and its
 * handling of odd blocks and bad samples. A rig applies its controls before preparing the slot and
 * again before each block, and it counts samples across runs, so two rigs given the same run
 * lengths see the same signal and can be compared sample by sample. Tests that need the slot's
 * state before more audio passes, or an overlong block, call setControls or process on the slot
 * directly. Changes made in a block callback stay in the rig's controls for later runs.
 */
#include "StageRig.h"
#include "plugins/strip/dsp/PreSlot.h"
#include "shell/dsp/Oversampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace jx::strip;
using namespace jx::strip::test;

namespace
{
using PreRig = StageRig<PreSlot>;

PreSlotControls withLaw (int law, int source = 1, float gain = 0.0f)
{
    PreSlotControls c;
    c.premodel = law;
    c.presource = source;
    c.pregain = gain;
    return c;
}

// Repeatable noise: the seed fixes a table of 48000 values which then loops. The lambda shares
// ownership of the table, so copies of the Signal stay valid after this function returns and give
// the same value for the same index.
Signal noise (float amplitude, unsigned seed)
{
    auto samples = std::make_shared<std::vector<float>> (48000);
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-amplitude, amplitude);
    for (auto& x : *samples)
        x = uniform (random);
    // The right channel reads 331 samples ahead of the left, so mixed-up channels cannot pass as
    // equal. The index must not be negative, since % would keep the sign; the latency test
    // therefore checks i < latency before asking for i - latency.
    return [samples] (int channel, int i) { return (*samples)[(size_t) ((i + channel * 331) % (int) samples->size())]; };
}

// -------------------------------------------------------------------------------------------
// Latency: the oversampler's, to the nearest sample; switched out, the stage is exactly that
// delay.

class PreSlotLatency : public ::testing::TestWithParam<double>
{
};

TEST_P (PreSlotLatency, IsTheOversamplersAndOutIsTheInputDelayedByIt)
{
    const double rate = GetParam();
    auto c = withLaw (1);
    // Switched out before the slot is prepared, so the comparison below can hold from sample 0
    // with no in/out glide in the way.
    c.prein = false;
    PreRig rig (c, rate);
    const int latency = rig.slot->latency();

    jx::Oversampler reference;
    reference.prepare (2, jx::twiceBelow88k2 (rate), jx::OversamplingFilter::halfBandFir, rig.blockSize);
    EXPECT_EQ (latency, (int) std::lround (reference.latency()));
    if (rate < 88200.0)
        EXPECT_GT (latency, 0);
    else
        EXPECT_EQ (latency, 0);

    const auto input = noise (0.9f, 5);
    const auto out = rig.run (input, 0.1);
    for (int i = 0; i < (int) out.left.size(); ++i)
    {
        // Exact equality, not a tolerance: switched out, the stage may neither filter nor scale.
        // The first `latency` samples are zero because the delay starts empty.
        ASSERT_EQ (out.left[(size_t) i], i < latency ? 0.0f : input (0, i - latency)) << "sample " << i;
        ASSERT_EQ (out.right[(size_t) i], i < latency ? 0.0f : input (1, i - latency)) << "sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, PreSlotLatency, ::testing::Values (44100.0, 48000.0, 96000.0));

// In, the processed signal lines up with the dry one: a quiet tone through the clean law comes
// out where the switched-out stage puts it.
TEST (PreSlotLatency, InAndOutLineUp)
{
    const auto tone = sine (0.01, 200.0, 48000.0);
    PreRig in (withLaw (0));
    auto c = withLaw (0);
    c.prein = false;
    PreRig out (c);
    const auto wet = in.run (tone, 0.2);
    const auto dry = out.run (tone, 0.2);
    double difference = 0.0;
    // The first 4800 of 9600 samples are left out so that start-up transients do not count.
    for (size_t i = 4800; i < wet.left.size(); ++i)
        difference = std::max (difference, (double) std::abs (wet.left[i] - dry.left[i]));
    // The limit is 2 % of the tone's peak, tight enough to catch one sample of misalignment: 200
    // Hz turns by 2 pi x 200 / 48000 = 0.026 rad per sample, a difference of up to 2.6 % of the
    // peak.
    EXPECT_LT (difference, 0.01 * 0.02);
}

// -------------------------------------------------------------------------------------------
// Each law's own through-gain is divided back out: over the gain control's travel a quiet tone
// (-63 dBFS, where no law clips yet) comes out at its own level.

TEST (PreSlotLevel, StaysRoughlyConstantOverTheGainForEveryLaw)
{
    struct Case
    {
        int law, source;
        std::vector<float> gains;
    };
    const Case cases[] = {
        { 0, 1, { -10.0f, 0.0f, 20.0f, 40.0f } },          { 1, 1, { -10.0f, 0.0f, 10.0f, 20.0f } },
        { 1, 0, { 20.0f, 40.0f, 60.0f, 80.0f } },          { 2, 1, { 14.0f, 25.0f, 35.0f, 45.0f } },
        { 2, 0, { 34.0f, 45.0f, 55.0f, 69.0f } },          { 3, 1, { 10.0f, 30.0f, 50.0f, 76.0f } },
        { 3, 0, { 10.0f, 30.0f, 50.0f, 76.0f } },          { 4, 1, { 0.0f, 15.0f, 30.0f, 50.0f } },
    };
    const auto tone = sine (0.001, 1000.0, 48000.0);
    for (const auto& row : cases)
    {
        double quietest = 1000.0, loudest = -1000.0;
        for (const float gain : row.gains)
        {
            // A fresh rig for each gain starts at that gain, so no glide from an earlier setting
            // enters the measurement.
            PreRig rig (withLaw (row.law, row.source, gain));
            // Only the last 4800 of 14400 samples count, which is 100 whole cycles of the tone.
            // Peak 0.001 is -60 dB, and a sine's rms lies 3 dB lower, hence -63.
            const double level = levelDb (rig.run (tone, 0.3).left, 9600);
            quietest = std::min (quietest, level);
            loudest = std::max (loudest, level);
        }
        SCOPED_TRACE (testing::Message() << "law " << row.law << ", source " << row.source);
        EXPECT_LT (loudest - quietest, 0.5);
        EXPECT_NEAR (loudest, -63.0, 1.0);
    }
}
// -------------------------------------------------------------------------------------------
// Identity changes (law, source, unit, impedance) crossfade between the two sets; a second
// change restarts the set heard less: the incoming one below half-way, else the outgoing one.

TEST (PreSlotSets, ASecondChangeRestartsTheSetHeardLess)
{
    // The first change leaves law 1 in set 0, fading out, and brings law 2 into set 1. With the
    // midpoint at 1440, a change to law 3 at 1400 overwrites set 1 (laws 1, 3), while at 1500 it
    // overwrites set 0 and makes that the active one (laws 3, 2).
    struct Case
    {
        const char* name;
        int samplesIntoFade;      // before the second change (the fade takes 2880 at 96 kHz)
        int activeAfter;          // the set fading in after the second change
        int lawOfSet0, lawOfSet1; // the laws the two sets then run
    };
    const Case cases[] = {
        { "a third of the way", 960, 1, 1, 3 },
        { "just below half-way", 1400, 1, 1, 3 },
        { "just past half-way", 1500, 0, 3, 2 },
        { "two thirds of the way", 1920, 0, 3, 2 },
        { "after the fade", 3000, 0, 3, 2 },
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        PreRig rig (withLaw (1), 48000.0, 16);
        const auto tone = sine (0.1, 300.0, rig.rate);
        rig.run (tone, 0.05);
        ASSERT_EQ (rig.slot->activeSet(), 0);

        rig.controls.premodel = 2;
        rig.slot->setControls (rig.controls);
        EXPECT_EQ (rig.slot->activeSet(), 1);
        EXPECT_EQ (rig.slot->crossfadePosition(), 0.0f);

        // The fade is counted in oversampled samples but the rig in host samples: at a factor of
        // 2, 960 into the fade is 480 host samples.
        rig.runSamples (tone, row.samplesIntoFade / rig.slot->oversamplingFactor());
        rig.controls.premodel = 3;
        // Set directly on the slot, not through a run, so the position is read before audio moves
        // it off zero.
        rig.slot->setControls (rig.controls);
        EXPECT_EQ (rig.slot->activeSet(), row.activeAfter);
        EXPECT_EQ (rig.slot->crossfadePosition(), 0.0f);
        EXPECT_EQ (rig.slot->engine (0, 0).config().law, row.lawOfSet0);
        EXPECT_EQ (rig.slot->engine (1, 0).config().law, row.lawOfSet1);
        EXPECT_EQ (rig.slot->engine (1, 1).config().law, row.lawOfSet1);
    }
}

TEST (PreSlotSets, OnlyIdentityChangesCrossfade)
{
    struct Case
    {
        const char* name;
        void (*change) (PreSlotControls&);
        bool crossfades;
    };
    const Case cases[] = {
        { "law", [] (PreSlotControls& c) { c.premodel = 3; }, true },
        { "source", [] (PreSlotControls& c) { c.presource = 0; }, true },
        { "unit", [] (PreSlotControls& c) { c.unit = 4; }, true },
        { "impedance", [] (PreSlotControls& c) { c.prez = 1; }, true },
        { "gain", [] (PreSlotControls& c) { c.pregain = 15.0f; }, false },
        { "iron", [] (PreSlotControls& c) { c.preiron = 1.8f; }, false },
        { "calibration", [] (PreSlotControls& c) { c.cal = 2.0f; }, false },
        { "pair drift", [] (PreSlotControls& c) { c.pair = 0.7f; }, false },
        { "rail", [] (PreSlotControls& c) { c.rail = 0.8f; }, false },
        { "pad", [] (PreSlotControls& c) { c.prepad = true; }, false },
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        PreRig rig (withLaw (1));
        // The slot must already be running, so that the change below meets a settled set and not
        // the first configuration.
        rig.run (sine (0.1, 300.0, rig.rate), 0.05);
        row.change (rig.controls);
        rig.slot->setControls (rig.controls);
        // A position below 1 means a fade is under way; changes that keep the identity leave it at
        // 1 and stay on set 0.
        EXPECT_EQ (rig.slot->crossfadePosition() < 1.0f, row.crossfades);
        EXPECT_EQ (rig.slot->activeSet(), row.crossfades ? 1 : 0);
    }
}

// -------------------------------------------------------------------------------------------
// Polarity and pad glide; blocks and broken input.

TEST (PreSlotPolarity, FadesThroughZeroOverThirtyMilliseconds)
{
    const auto tone = sine (0.2, 440.0, 48000.0);
    PreRig straight (withLaw (0)), flipped (withLaw (0));
    straight.run (tone, 0.05);
    flipped.run (tone, 0.05);

    const auto reference = straight.run (tone, 0.06);
    const auto out = flipped.run (tone, 0.06, [] (PreSlotControls& c, int) { c.prephase = true; });
    const int fade = (int) std::floor (0.03 * 48000.0);
    for (int i = 0; i < (int) out.left.size(); ++i)
    {
        // Near the tone's zero crossings the quotient would magnify rounding errors, so samples
        // below a tenth of the peak are skipped.
        if (std::abs (reference.left[(size_t) i]) < 0.02f)
            continue;
        const double sign = out.left[(size_t) i] / reference.left[(size_t) i];
        // The gain falls linearly and has taken its first step at i = 0. With fade = 1440 it is 0
        // at i = 719 and -1 at i = 1439. One step is 0.0014, so a fade late by a single sample
        // would miss the 1e-4 tolerance.
        const double expected = i >= fade ? -1.0 : 1.0 - 2.0 * (i + 1) / fade;
        ASSERT_NEAR (sign, expected, 1.0e-4) << "sample " << i;
    }
}

TEST (PreSlotPad, GlidesTwentyDecibelsDown)
{
    const auto tone = sine (0.001, 1000.0, 48000.0);
    PreRig rig (withLaw (1));
    const double open = levelDb (rig.run (tone, 0.2).left, 4800);
    const auto halfWay = rig.run (tone, 0.015, [] (PreSlotControls& c, int) { c.prepad = true; });
    const double padded = levelDb (rig.run (tone, 0.2).left, 4800);
    EXPECT_NEAR (padded - open, -20.0, 0.1);
    // The last 48 samples are one cycle of the tone, 15 ms after the pad went in. A step would
    // already read 20 dB down there.
    EXPECT_GT (levelDb (halfWay.left, halfWay.left.size() - 48), open - 11.0);   // a glide, not a step
}

TEST (PreSlotBlocks, ABlockLongerThanPreparedProcessesOnlyThePreparedLength)
{
    const auto input = noise (0.3f, 9);
    PreRig rig (withLaw (1), 48000.0, 64);
    PreRig reference (withLaw (1), 48000.0, 64);

    std::vector<float> left (100), right (100), refLeft (64), refRight (64);
    for (int i = 0; i < 100; ++i)
    {
        left[(size_t) i] = input (0, i);
        right[(size_t) i] = input (1, i);
    }
    std::copy_n (left.begin(), 64, refLeft.begin());
    std::copy_n (right.begin(), 64, refRight.begin());

    // Called directly because the rig would split the 100 samples into blocks of at most 64.
    rig.slot->process (left.data(), right.data(), 100);
    reference.slot->process (refLeft.data(), refRight.data(), 64);
    for (int i = 0; i < 64; ++i)
    {
        ASSERT_EQ (left[(size_t) i], refLeft[(size_t) i]);
        ASSERT_EQ (right[(size_t) i], refRight[(size_t) i]);
    }
    // The excess is neither processed nor cleared: samples 64 to 99 still hold the input.
    for (int i = 64; i < 100; ++i)
    {
        ASSERT_EQ (left[(size_t) i], input (0, i));
        ASSERT_EQ (right[(size_t) i], input (1, i));
    }
}

TEST (PreSlotChannels, MonoCallsGiveTheStereoLeftChannel)
{
    const auto input = noise (0.3f, 13);
    PreRig mono (withLaw (3, 0, 40.0f)), stereo (withLaw (3, 0, 40.0f));
    const auto monoOut = mono.runSamples (input, 4800, {}, true);
    const auto stereoOut = stereo.runSamples (input, 4800);
    EXPECT_EQ (monoOut.left, stereoOut.left);
    // The rig fills the right buffer but hands the slot a null pointer for it, so the input must
    // still stand there.
    for (size_t i = 0; i < monoOut.right.size(); ++i)
        ASSERT_EQ (monoOut.right[i], input (1, (int) i));
}

TEST (PreSlotInput, BrokenSamplesLeaveNoLastingHarm)
{
    const float broken[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), 1.0e30f };
    for (int law = 0; law <= 4; ++law)
    {
        SCOPED_TRACE (testing::Message() << "law " << law);
        PreRig rig (withLaw (law, 0, 50.0f)), clean (withLaw (law, 0, 50.0f));
        const auto tone = sine (0.05, 500.0, rig.rate);
        for (float bad : broken)
        {
            // The four bad values go through the same rig in turn, so lasting damage from one
            // would carry into the next. Each run is 960 samples long, with 24 of them replaced
            // per channel.
            const auto out = rig.run ([&] (int ch, int i) { return i % 40 == 0 ? bad : tone (ch, i); }, 0.02);
            // The clean rig runs the same lengths to keep its tone in phase with the other rig's;
            // after a second of good signal both must agree in level.
            clean.run (tone, 0.02);
            for (float x : out.left)
                ASSERT_TRUE (std::isfinite (x));
        }
        rig.run (tone, 1.0);
        clean.run (tone, 1.0);
        EXPECT_NEAR (levelDb (rig.run (tone, 0.1).left), levelDb (clean.run (tone, 0.1).left), 0.2);
    }
}
} // namespace
