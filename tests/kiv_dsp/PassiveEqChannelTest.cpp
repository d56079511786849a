#include "KivTestChannel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

using namespace jx::kiv;
using jx::kiv::test::makeChannel;
using jx::runsSimdPath;
using jx::SimdPath;

namespace
{
constexpr double rate = 48000.0;

double sine (int i, double hz, double level)
{
    return level * std::sin (2.0 * std::numbers::pi * hz * i / rate);
}

struct ToleranceCase
{
    int unit;
    double pair;
    UnitTolerance expected;
};

TEST (PassiveEqChannel, TolerancesDriftGeometricallyTowardsThePartner)
{
    const auto& rows = PassiveEqChannel::unitTolerances;
    const auto mean = [] (double a, double b) { return std::sqrt (a * b); };
    const ToleranceCase cases[] {
        { 1, 0.0, rows[0] },
        { 8, 1.0, rows[1] },   // the partner of 8 is 2
        { 7, 1.0, rows[0] },   // and of 7 is 1
        { 3, 0.5, { mean (rows[2].drive, rows[4].drive), mean (rows[2].core, rows[4].core),
                    mean (rows[2].programCap, rows[4].programCap), mean (rows[2].midCap, rows[4].midCap) } },
    };
    for (const auto& c : cases)
    {
        PassiveEqSettings s;
        s.unit = c.unit;
        s.pairDrift = c.pair;
        const auto channel = makeChannel (s);
        EXPECT_NEAR (channel->programStage.drive, c.expected.drive, 1.0e-12) << c.unit;
        EXPECT_NEAR (channel->midStage.drive, c.expected.drive, 1.0e-12) << c.unit;
        EXPECT_NEAR (channel->unitCoreFactor, c.expected.core, 1.0e-12) << c.unit;
        EXPECT_NEAR (channel->programNetwork.capScale, c.expected.programCap, 1.0e-12) << c.unit;
        EXPECT_NEAR (channel->midNetwork.capScale, c.expected.midCap, 1.0e-12) << c.unit;
        EXPECT_NEAR (channel->programNetwork.coreScale, c.expected.core, 1.0e-12) << c.unit;
    }
}

TEST (PassiveEqChannel, EverythingSwitchedOutPassesTheSampleUnchanged)
{
    PassiveEqSettings s;
    s.programOn = s.midOn = s.colorOn = false;
    s.lowBoost = s.highBoost = 1.0;
    auto c = makeChannel (s);
    for (double x : { 0.3, -1.5, 0.0, 12.0 })
        EXPECT_EQ (c->processSample (x), x);
}

// With colour off the only nonlinearity left is the inductor cores: a quiet signal passes as the
// small-signal response says, and with colour on the valve path keeps that level.
TEST (PassiveEqChannel, QuietSignalFollowsTheSmallSignalResponse)
{
    for (bool colour : { false, true })
    {
        for (int termination = 0; termination < 3; ++termination)
        {
            PassiveEqSettings s;
            s.colorOn = colour;
            s.termination = termination;
            s.highBoost = 0.8;
            s.midDip = 0.6;
            auto c = makeChannel (s);
            const double hz = 1000.0, expected = passiveEqResponseGain (*c, hz);
            double peak = 0.0;
            for (int i = 0; i < 9600; ++i)
            {
                const double y = c->processSample (sine (i, hz, 1.0e-3));
                if (i > 4800)
                    peak = std::max (peak, std::abs (y));
            }
            EXPECT_NEAR (peak / 1.0e-3, expected, expected * 0.01) << "colour " << colour << " termination " << termination;
        }
    }
}

// The bridging termination's 9.3924 belongs after the make-up stage: the valves and their
// transformer see the network's own level, so they are not driven 19.5 dB harder than with the
// 600-ohm termination, and the output level stays that of the bypassed colour path.
TEST (PassiveEqChannel, BridgingMidGainComesAfterTheMakeUpStage)
{
    const auto run = [] (int termination, bool colour, double& iron) {
        PassiveEqSettings s;
        s.termination = termination;
        s.programOn = false;
        s.colorOn = colour;
        auto c = makeChannel (s);
        double peak = 0.0;
        iron = 0.0;
        for (int i = 0; i < 19200; ++i)
        {
            const double y = c->processSample (sine (i, 60.0, 0.5));
            if (i > 9600)
                peak = std::max (peak, std::abs (y));
            iron = std::max (iron, c->midStage.saturation());
        }
        return peak;
    };
    double ironTerminated = 0.0, ironBridged = 0.0, ironClean = 0.0;
    (void) run (0, true, ironTerminated);
    const double bridged = run (2, true, ironBridged);
    const double clean = run (2, false, ironClean);
    EXPECT_NEAR (bridged, clean, 0.03 * clean);   // apart from the transformers' 10-Hz high-passes
    EXPECT_NEAR (ironBridged / ironTerminated, 1.0 / 9.3924, 0.02);
}

TEST (PassiveEqChannel, LoudBassSaturatesTheCoresAndStaysFinite)
{
    PassiveEqSettings s;
    s.lowBoost = s.highBoost = s.midLowPeak = s.midHighPeak = 1.0;
    s.lowFreq = 0;
    s.midLowFreq = 0;
    auto c = makeChannel (s);
    std::mt19937 random (11);
    std::normal_distribution<double> noise (0.0, 1.0);
    double low = 0.0;
    for (int i = 0; i < 48000; ++i)
    {
        low += 0.01 * (noise (random) - low);   // bass-weighted
        const double y = c->processSample (30.0 * low + sine (i, 40.0, 3.0));
        ASSERT_TRUE (std::isfinite (y)) << i;
    }
    // Even far from saturation the inductances move past the retune threshold on many samples.
    EXPECT_GT (c->filterSaturation(), 0.01);
    EXPECT_GT (c->midNetwork.retuneCount, 10000);
    EXPECT_GT (c->ironSaturation(), 0.5);
}

TEST (PassiveEqChannel, ResetReturnsTheCircuitToRest)
{
    PassiveEqSettings s;
    s.lowBoost = 1.0;
    auto c = makeChannel (s);
    for (int i = 0; i < 4800; ++i)
        (void) c->processSample (sine (i, 50.0, 5.0));
    c->resetCircuit();
    EXPECT_EQ (c->filterSaturation(), 0.0);
    EXPECT_EQ (c->ironSaturation(), 0.0);
    EXPECT_EQ (c->programNetwork.inductor.inUse, c->programNetwork.nominalInductance());

    auto fresh = makeChannel (s);
    for (int i = 0; i < 100; ++i)
        EXPECT_NEAR (c->processSample (sine (i, 300.0, 0.1)), fresh->processSample (sine (i, 300.0, 0.1)), 1.0e-12);
}
} // namespace

namespace
{
// The instruction sets a grouped run can take on this processor.
std::vector<SimdPath> runnablePaths()
{
    std::vector<SimdPath> paths;
    for (const auto path : { SimdPath::baseline, SimdPath::avx2 })
        if (runsSimdPath (path))
            paths.push_back (path);
    return paths;
}

// Two channels run side by side must give exactly what each gives alone, in every switch
// combination and with saturating cores retuning their networks, on every instruction set.
TEST (PassiveEqChannel, PairGivesExactlyWhatEachChannelGivesAlone)
{
    for (const auto path : runnablePaths())
    for (int switches = 0; switches < 8; ++switches)
    {
        PassiveEqSettings s;
        s.programOn = (switches & 1) != 0;
        s.midOn = (switches & 2) != 0;
        s.colorOn = (switches & 4) != 0;
        s.lowBoost = s.midLowPeak = 1.0;
        s.highBoost = 0.7;
        s.core = 0.25;
        auto single0 = makeChannel (s), pair0 = makeChannel (s);
        s.unit = 5;
        s.pairDrift = 0.6;
        auto single1 = makeChannel (s), pair1 = makeChannel (s);
        pair0->setSimdPath (path);
        pair1->setSimdPath (path);
        for (int i = 0; i < 4000; ++i)
        {
            const double x0 = sine (i, 45.0, 6.0), x1 = sine (i, 70.0, 4.0) + sine (i, 5000.0, 0.5);
            double p0 = x0, p1 = x1;
            PassiveEqChannel::processPair (*pair0, *pair1, p0, p1);
            ASSERT_EQ (p0, single0->processSample (x0)) << (int) path << "/" << switches << " at " << i;
            ASSERT_EQ (p1, single1->processSample (x1)) << (int) path << "/" << switches << " at " << i;
        }
        EXPECT_EQ (pair0->midNetwork.retuneCount, single0->midNetwork.retuneCount);
    }
}
} // namespace

namespace
{
// Four channels in one group (a crossfade's two circuits of both channels) must give exactly
// what each gives alone, whether the circuits share their switches or not, on every
// instruction set.
TEST (PassiveEqChannel, GroupOfFourGivesExactlyWhatEachChannelGivesAlone)
{
    struct Case
    {
        int fromSwitches, toSwitches;
    };
    for (const auto path : runnablePaths())
    for (const auto c : { Case { 7, 7 }, Case { 7, 3 }, Case { 5, 6 } })
    {
        std::unique_ptr<PassiveEqChannel> grouped[4], single[4];
        for (int k = 0; k < 4; ++k)
        {
            const int switches = k < 2 ? c.fromSwitches : c.toSwitches;
            PassiveEqSettings s;
            s.programOn = (switches & 1) != 0;
            s.midOn = (switches & 2) != 0;
            s.colorOn = (switches & 4) != 0;
            s.lowBoost = s.midLowPeak = 1.0;
            s.highBoost = 0.7;
            s.core = 0.25;
            s.lowFreq = k < 2 ? 0 : 2;
            s.unit = 3;
            s.pairDrift = (k % 2) == 1 ? 0.6 : 0.0;
            grouped[k] = makeChannel (s);
            grouped[k]->setSimdPath (path);
            single[k] = makeChannel (s);
        }
        PassiveEqChannel* const group[4] = { grouped[0].get(), grouped[1].get(), grouped[2].get(), grouped[3].get() };

        constexpr int block = 37;   // runs that do not line up with the channels' own
        for (int start = 0; start < 3000; start += block)
        {
            double lanes[4][block], alone[4][block];
            for (int k = 0; k < 4; ++k)
                for (int t = 0; t < block; ++t)
                    lanes[k][t] = alone[k][t] = sine (start + t, 45.0 + 20.0 * k, 6.0) + sine (start + t, 5000.0, 0.5);
            double* const io[4] = { lanes[0], lanes[1], lanes[2], lanes[3] };
            PassiveEqChannel::processGroup (group, io, 4, block);
            for (int k = 0; k < 4; ++k)
                for (int t = 0; t < block; ++t)
                    ASSERT_EQ (lanes[k][t], single[k]->processSample (alone[k][t]))
                        << (int) path << ": " << c.fromSwitches << "/" << c.toSwitches << " lane " << k << " at " << start + t;
        }
    }
}
} // namespace
