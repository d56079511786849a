/*
 * Runs the whole tape machine sample by sample and checks its latency, unit-to-unit spread,
 * dropouts, handling of broken input, transport stop and reset. All tests but the reset one start
 * from quietLaw, whose missing flutter and noise make outputs comparable with the input, and
 * makeMachine applies the law before preparing the machine. processSample overwrites both channels
 * in place, so a test that compares against the input keeps its own copy. Settings that cannot be
 * heard directly are read through the unit offsets, dropout generators and telemetry.
 */
#include "plugins/tape/dsp/TapeMachine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

using namespace jx::tape;

namespace
{
TapeLaw quietLaw()
{
    TapeLaw law;
    law.flutter = 0.0f;
    law.noise = 0.0f;
    return law;
}

// The law goes in before prepare, so the machine starts out under it. Tests that need a change on
// a prepared machine call setLaw again afterwards.
std::unique_ptr<TapeMachine> makeMachine (const TapeLaw& law, double rate = 48000.0)
{
    auto machine = std::make_unique<TapeMachine>();
    machine->setLaw (law);
    machine->prepare (rate);
    return machine;
}

std::vector<float> sine (double freq, double amplitude, int samples, double rate = 48000.0)
{
    std::vector<float> s ((size_t) samples);
    for (int n = 0; n < samples; ++n)
        s[(size_t) n] = (float) (amplitude * std::sin (2.0 * std::numbers::pi * freq * n / rate));
    return s;
}

// Residual of out against gain x input delayed by `lag`, in dB below the output.
double residualDb (const std::vector<float>& in, const std::vector<float>& out, int lag, int from)
{
    double dot = 0.0, power = 0.0, outPower = 0.0;
    // from must not be smaller than lag: the index n - lag is unsigned and would wrap around to a
    // huge value.
    for (size_t n = (size_t) from; n < out.size(); ++n)
    {
        const double x = in[n - (size_t) lag];
        dot += x * out[n];
        power += x * x;
        outPower += (double) out[n] * out[n];
    }
    // This is the least-squares gain, which makes the residual as small as one constant factor
    // can. A plain level difference therefore costs nothing, and only timing and shape differences
    // remain. The input must not be silent in the measured range, or this divides by zero.
    const double g = dot / power;
    double residual = 0.0;
    for (size_t n = (size_t) from; n < out.size(); ++n)
    {
        const double e = out[n] - g * in[n - (size_t) lag];
        residual += e * e;
    }
    return 10.0 * std::log10 (residual / outPower);
}

TEST (TapeMachine, UnrecordedPathIsTheInputExactlyOneLatencyLate)
{
    auto law = quietLaw();
    law.recordReplay = false;
    for (double rate : { 44100.0, 48000.0 })
    {
        auto machine = makeMachine (law, rate);
        const int latency = machine->latency();
        // At 48 kHz this is 1200 + 1 plus the record stage. At 44.1 kHz the distance is 1102.5
        // samples, which lround takes away from zero to 1103.
        EXPECT_EQ (latency, (int) std::lround (0.025 * rate) + 1 + machine->recordStageDelay());
        const auto in = sine (440.0, 0.5, 8000, rate);
        for (int n = 0; n < 8000; ++n)
        {
            float l = in[(size_t) n], r = -in[(size_t) n];
            machine->processSample (l, r, false);
            const float expected = n >= latency ? in[(size_t) (n - latency)] : 0.0f;
            // Exact equality means this path may neither scale nor interpolate, and must read
            // zeros until the first input arrives. The negated right channel would expose swapped
            // or mixed channels.
            ASSERT_EQ (l, expected) << n;
            ASSERT_EQ (r, -expected) << n;
        }
    }
}

TEST (TapeMachine, RecordedPathIsAlignedWithTheLatency)
{
    // A quiet tone through the whole record/replay chain lines up with the input at exactly the
    // reported latency (the record stage's own delay included), well enough to null.
    auto machine = makeMachine (quietLaw());
    const int latency = machine->latency();
    const auto in = sine (1000.0, 0.1, 24000);
    std::vector<float> out (in.size());
    for (size_t n = 0; n < in.size(); ++n)
    {
        float l = in[n], r = in[n];
        machine->processSample (l, r, false);
        out[n] = l;
    }
    const double aligned = residualDb (in, out, latency, 12000);
    EXPECT_LT (aligned, -24.0);
    // One sample is 7.5 degrees at 1 kHz, which by itself leaves a residual of about -17.7 dB.
    // Demanding 6 dB more on either side ties the match to this one lag.
    EXPECT_LT (aligned, residualDb (in, out, latency - 1, 12000) - 6.0);
    EXPECT_LT (aligned, residualDb (in, out, latency + 1, 12000) - 6.0);
}

TEST (TapeMachine, UnitOneIsCalibratedAndOtherUnitsRepeatThemselves)
{
    TapeLaw law = quietLaw();
    auto one = makeMachine (law);
    const auto& u1 = one->unitOffsets();
    EXPECT_EQ (u1.wowHz, 1.05);
    EXPECT_EQ (u1.flutterHz, 11.7);
    EXPECT_EQ (u1.recordGainLeft, 0.0);
    EXPECT_EQ (u1.recordGainRight, 0.0);
    EXPECT_EQ (u1.headLeft, 0.0);
    EXPECT_EQ (u1.headRight, 0.0);

    for (int unit = 2; unit <= 8; ++unit)
    {
        law.unit = unit;
        auto a = makeMachine (law);
        auto b = makeMachine (law);
        // The two machines are built separately, so equal offsets show that they follow from the
        // law and not from the order of construction.
        EXPECT_EQ (a->unitOffsets().headLeft, b->unitOffsets().headLeft);
        EXPECT_EQ (a->unitOffsets().recordGainRight, b->unitOffsets().recordGainRight);
        EXPECT_NE (a->unitOffsets().headLeft, 0.0);
        EXPECT_LE (std::abs (a->unitOffsets().recordGainLeft), 0.018);
        EXPECT_LE (std::abs (a->unitOffsets().headRight), 0.055);
        // The wow rate may stray by 18 % from unit one's, so it lies between 0.861 and 1.239 Hz.
        EXPECT_NEAR (a->unitOffsets().wowHz, 1.05, 1.05 * 0.18);
    }
}

TEST (TapeMachine, PairDriftTakesThePartnersRightChannel)
{
    struct Case { int unit, partner; };
    // The partner is two units further on, wrapping after 8: unit 6 pairs with 8, 7 with 1 and 8
    // with 2.
    for (const auto& c : { Case { 3, 5 }, Case { 6, 8 }, Case { 7, 1 }, Case { 8, 2 } })
    {
        TapeLaw law = quietLaw();
        law.unit = c.partner;
        auto partner = makeMachine (law);
        law.unit = c.unit;
        auto own = makeMachine (law);
        law.pairDrift = 1.0f;
        auto paired = makeMachine (law);
        EXPECT_EQ (paired->unitOffsets().recordGainRight, partner->unitOffsets().recordGainRight) << c.unit;
        EXPECT_EQ (paired->unitOffsets().headRight, partner->unitOffsets().headRight) << c.unit;
        EXPECT_EQ (paired->unitOffsets().headLeft, own->unitOffsets().headLeft) << c.unit;

        law.pairDrift = 0.5f;
        own->setLaw (law);
        // Half drift must land midway between the unit's own value and the partner's. own already
        // holds the blended value by now, so the unblended one comes from a fresh machine with the
        // drift set to 0.
        EXPECT_NEAR (own->unitOffsets().headRight,
                     0.5 * (partner->unitOffsets().headRight + makeMachine ([&] { auto l = law; l.pairDrift = 0; return l; }())->unitOffsets().headRight),
                     1.0e-12);
    }
}

TEST (TapeMachine, OldReelAloneHasDropouts)
{
    struct Case { int stock; double left, right; };
    for (const auto& c : { Case { 0, 0.0, 0.0 }, Case { 1, 0.0, 0.0 }, Case { 2, 0.3, 0.273 } })
    {
        TapeLaw law = quietLaw();
        law.stockIndex = (std::uint8_t) c.stock;
        auto machine = makeMachine (law);
        // The rates are events per second: 0.3 gives one every 3.33 s, and 0.273 one every 3.66 s.
        EXPECT_NEAR (machine->dropouts (0).rate(), c.left, 1.0e-9);
        EXPECT_NEAR (machine->dropouts (1).rate(), c.right, 1.0e-9);
    }
    // Old Reel: about one event every 3.3 s on the left and 3.7 s on the right.
    TapeLaw law = quietLaw();
    law.stockIndex = 2;
    auto machine = makeMachine (law);
    // These are local copies, so stepping them leaves the machine's own generators where they
    // were.
    DropoutGenerator left = machine->dropouts (0), right = machine->dropouts (1);
    int events[2] {}, seconds = 2000;
    for (int n = 0; n < 48000 * seconds; ++n)
    {
        const bool wasL = left.inEvent(), wasR = right.inEvent();
        left.next();
        right.next();
        // Only the step into an event counts, so a dropout lasting many samples adds one. At the
        // nominal rates 2000 s bring about 600 events on the left and 546 on the right.
        events[0] += left.inEvent() && ! wasL;
        events[1] += right.inEvent() && ! wasR;
    }
    EXPECT_NEAR ((double) seconds / events[0], 3.33, 0.3);
    EXPECT_NEAR ((double) seconds / events[1], 3.66, 0.3);
}

TEST (TapeMachine, BrokenInputGivesSilenceNotNoise)
{
    auto machine = makeMachine (quietLaw());
    for (int n = 0; n < 4000; ++n)
    {
        // The left channel gets NaN at multiples of 7 and a huge finite value at the other
        // multiples of 11, and the right gets infinity at multiples of 5, so good and bad samples
        // keep alternating.
        float l = n % 7 == 0 ? std::numeric_limits<float>::quiet_NaN() : (n % 11 == 0 ? 1.0e30f : 0.1f);
        float r = n % 5 == 0 ? -std::numeric_limits<float>::infinity() : 0.1f;
        machine->processSample (l, r, false);
        // Checking after each sample also covers the good inputs that follow a bad one: a NaN kept
        // in a filter's state would spread to them.
        ASSERT_TRUE (std::isfinite (l) && std::isfinite (r));
        ASSERT_LE (std::abs (l), 32.0f);
    }
}

TEST (TapeMachine, TransportStopFadesTheOutputToSilence)
{
    auto law = quietLaw();
    auto machine = makeMachine (law);
    law.transport = false;
    // The machine was prepared with the transport running, so this starts a run-down instead of
    // starting at rest.
    machine->setLaw (law);
    float peakLate = 0.0f;
    for (int n = 0; n < 48000 * 4; ++n)
    {
        float l = 0.5f, r = 0.5f;
        machine->processSample (l, r, false);
        // Only the last half second of the four is measured, which gives the run-down 3.5 s to
        // finish. The peak must then be exactly zero, not merely small.
        if (n > 48000 * 7 / 2)
            peakLate = std::max (peakLate, std::abs (l));
    }
    EXPECT_EQ (machine->telemetry().speed, 0.0f);
    EXPECT_EQ (peakLate, 0.0f);
}

TEST (TapeMachine, MonoFeedsBothChannelsAndAveragesThem)
{
    TapeLaw law = quietLaw();
    law.unit = 4;   // unequal channels
    auto machine = makeMachine (law);
    const auto in = sine (300.0, 0.3, 4000);
    for (float x : in)
    {
        float l = x, r = 123.0f;   // the right input is ignored
        machine->processSample (l, r, true);
        // Unequal channels turn the same feed into two different signals, so equal outputs show
        // that the two were combined after processing.
        ASSERT_EQ (l, r);
    }
}

TEST (TapeMachine, HeadWearShowsAsLossAt12k)
{
    // Fresh heads on "456" lose nothing; fully worn heads close the gap to 15 % (about -12 dB at
    // 12 kHz at 15 ips); the old reel's softer oxide takes a little even from new heads.
    struct Case { float wear; int stock; float lowest, highest; };
    for (const auto& c : { Case { 0.0f, 0, -1.0e-6f, 1.0e-6f }, Case { 1.0f, 0, -13.0f, -11.5f },
                           Case { 0.0f, 2, -0.1f, -0.01f } })
    {
        TapeLaw law = quietLaw();
        law.headWear = c.wear;
        law.stockIndex = (std::uint8_t) c.stock;
        auto machine = makeMachine (law);
        float l = 0.0f, r = 0.0f;
        // The sample is silent, so the loss reported afterwards can only come from the law's
        // settings and not from the signal level.
        machine->processSample (l, r, false);
        EXPECT_GE (machine->telemetry().loss, c.lowest);
        EXPECT_LE (machine->telemetry().loss, c.highest);
    }
}

TEST (TapeMachine, ResetRepeatsTheSameOutput)
{
    // Noise and the dropout-prone stock are both on here, so reset has to rewind the random
    // sources along with the filters and the tape for the output to repeat exactly.
    TapeLaw law;
    law.unit = 5;
    law.noise = 0.5f;
    law.stockIndex = 2;
    auto machine = makeMachine (law);
    const auto in = sine (200.0, 0.4, 3000);
    std::vector<float> first;
    for (float x : in)
    {
        float l = x, r = x;
        machine->processSample (l, r, false);
        first.push_back (l);
    }
    machine->reset();
    for (size_t n = 0; n < in.size(); ++n)
    {
        float l = in[n], r = in[n];
        machine->processSample (l, r, false);
        ASSERT_EQ (l, first[n]) << n;
    }
}
} // namespace
