/*
 * Checks the echo engine through what it plays and through the values it reports: tape speed, loop
 * gain, erasure, unit differences, read directions, mode glides and mono against stereo. Most
 * tests change a few fields of steadySettings, build an engine from them with preparedEngine and
 * feed it a known program. The expected times follow from distance over tape speed, so many
 * windows and limits are worked out from inches and inches per second.
 */
#include "EchoTestSupport.h"

#include "shell/dsp/UnitScatter.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace jx::echo;
using namespace jx::echo::test;

TEST (EchoTransport, MotorSpeedAndTheThirdHeadsDelayFollowTheRate)
{
    struct Case { double rate; double ips; double delayMs; };
    // The speed is 1.6 * 8.125^rate, which gives 13 ips at rate 1. The delays belong to a head
    // 1.65 inches away: 1.65 / 1.6 is 1031.25 ms and 1.65 / 13 is 126.9 ms.
    const Case cases[] = {
        { 0.0, 1.6, 1031.25 },
        { 0.5, 1.6 * std::sqrt (8.125), 361.8 },
        { 1.0, 13.0, 126.9 },
    };

    for (const auto& c : cases)
    {
        auto s = steadySettings (3);
        s.rate = c.rate;
        auto engine = preparedEngine (s);
        EXPECT_NEAR (engine->motorTargetIps(), 1.6 * std::pow (8.125, c.rate), 1.0e-12);
        EXPECT_NEAR (engine->motorTargetIps(), c.ips, 1.0e-9);

        // The delay as heard: where the repeat of an impulse peaks.
        const auto out = run (*engine, impulse ((int) (rate * 1.2)));
        const double heardMs = 1000.0 * (double) peakIndex (out) / rate;
        EXPECT_NEAR (heardMs, c.delayMs, 0.005 * c.delayMs) << "rate " << c.rate;
    }
}

TEST (EchoTransport, ASaggingRailSlowsTheTapeAndLowersTheRecordLevel)
{
    // A steady program: once the repeat settles, its level is the record level.
    const auto settle = [] (double rail, double& ips)
    {
        auto s = steadySettings (1);
        s.rate = 1.0;
        s.saturation = false;
        s.rail = rail;
        auto engine = preparedEngine (s);
        // At 13 ips the first head's repeat arrives after about 42 ms, so 0.3 s leaves it time to
        // settle. Saturation is off, so that the level isn't bent by it.
        std::vector<double> dc ((size_t) (rate * 0.3), 0.1);
        const auto out = run (*engine, dc);
        std::vector<float> block (64, 0.1f);
        float* pointer = block.data();
        engine->process (&pointer, 1, 64);
        ips = engine->meters().ips;
        return out.back();
    };

    double nominalIps = 0.0, saggingIps = 0.0;
    const double nominal = settle (1.0, nominalIps);
    const double sagging = settle (0.9, saggingIps);
    // Ratios of two runs cancel the gains they share. A rail 10 percent down costs 7.5 percent of
    // speed and 1.5 percent of level.
    EXPECT_NEAR (saggingIps / nominalIps, 0.925, 0.001);
    EXPECT_NEAR (sagging / nominal, 0.985, 0.001);
}

TEST (EchoLoop, LoopGainIsUnityAt72PercentAndARunawayIsHeldByTheRecordLaw)
{
    // The loop gain is the intensity over 0.72, so full intensity gives about 1.39 and each pass
    // comes back louder.
    EXPECT_NEAR (preparedEngine ([] { auto s = steadySettings(); s.intensity = 0.72; return s; }())->loopGainTarget(), 1.0, 1.0e-12);
    EXPECT_NEAR (preparedEngine ([] { auto s = steadySettings(); s.intensity = 1.0; return s; }())->loopGainTarget(), 1.0 / 0.72, 1.0e-12);

    struct Case { bool saturation; double limit; };
    // The first limit works out at about 2.36.
    const Case cases[] = { { true, 1.0 / 0.55 * 1.3 }, { false, 2.5 } };

    for (const auto& c : cases)
    {
        auto s = steadySettings (6);
        s.intensity = 1.0;
        s.rate = 1.0;
        s.saturation = c.saturation;
        s.bass = 1.0;   // more gain around the loop than the law alone would see
        auto engine = preparedEngine (s);

        // Only the first 4800 samples hold a tone, 0.1 s of the 2 s. What is still loud in the
        // last 4800 can only come from the loop.
        std::vector<double> program ((size_t) (rate * 2.0), 0.0);
        for (size_t i = 0; i < 4800; ++i)
            program[i] = 0.9 * std::sin (2.0 * std::numbers::pi * 220.0 * (double) i / rate);
        const auto out = run (*engine, program);

        // It builds up on its own ...
        EXPECT_GT (rms (out, out.size() - 4800, out.size()), 0.3) << "saturation " << c.saturation;

        // ... and nothing beyond the law's limit ever reaches the tape.
        float largest = 0.0f;
        // Looks at the tape itself, not the output. A revolution takes about 1.7 s at this speed,
        // so within 2 s the whole loop has passed the record head.
        for (int lane = 0; lane < 2; ++lane)
            for (std::int64_t cell = 0; cell < TapeLoop::cells; ++cell)
                largest = std::max (largest, std::abs (engine->loop().cellValue (lane, cell)));
        EXPECT_LE (largest, c.limit) << "saturation " << c.saturation;
    }
}

TEST (EchoLoop, EraseAtZeroLeavesAGhost50DbDownOnTheNextPass)
{
    auto s = steadySettings (1);
    s.rate = 1.0;   // 13 ips: one revolution in about 1.7 s
    auto engine = preparedEngine (s);

    // The loop is 22 inches long. The run lasts 0.6 s beyond a revolution, enough for the ghost
    // window, which ends about 0.34 s after it.
    const double revolution = 22.0 / engine->motorTargetIps();
    std::vector<double> program ((size_t) (rate * (revolution + 0.6)), 0.0);
    for (size_t i = 0; i < (size_t) (rate * 0.4); ++i)
        program[i] = 0.3 * std::sin (2.0 * std::numbers::pi * 500.0 * (double) i / rate);
    const auto out = run (*engine, program);

    const auto at = [] (double seconds) { return (size_t) (seconds * rate); };
    // The first head sits 0.55 inches on, about 42 ms. Both windows start 0.1 s after a repeat of
    // the 0.4 s tone begins and end 0.1 s before it stops, which keeps its edges out of the level.
    const double head = 0.55 / engine->motorTargetIps();
    const double first = rms (out, at (head + 0.1), at (head + 0.3));
    const double ghost = rms (out, at (revolution + head + 0.1), at (revolution + head + 0.3));
    EXPECT_NEAR (20.0 * std::log10 (ghost / first), -50.0, 1.0);

    std::vector<float> block (16, 0.0f);
    float* pointer = block.data();
    engine->process (&pointer, 1, 16);
    EXPECT_NEAR (engine->meters().ghost, -50.0f, 0.01f);
}

TEST (EchoUnits, UnitOneIsTheReferenceAndPairDriftMovesOnlyTheRightLane)
{
    struct Case { int unit; double pair; };
    const Case cases[] = { { 1, 0.0 }, { 3, 0.0 }, { 3, 1.0 }, { 6, 0.5 } };

    for (const auto& c : cases)
    {
        auto s = steadySettings();
        s.unit = c.unit;
        s.pair = c.pair;
        auto engine = preparedEngine (s);
        // The partner is two units on, wrapping within 1 to 8: unit 3 gets 5 and unit 6 gets 8.
        const int partner = ((c.unit + 1) % 8) + 1;

        for (int h = 0; h < 3; ++h)
        {
            const double own = 0.5 * jx::unitScatter (c.unit, 0x48440000u + (std::uint32_t) h);
            const double theirs = 0.5 * jx::unitScatter (partner, 0x48440000u + (std::uint32_t) h);
            EXPECT_DOUBLE_EQ (engine->headOffsetDb (0, h), own);
            // The right lane moves from the unit's own offset to its partner's as pair goes from 0
            // to 1, so 0.5 lands halfway. The left lane keeps its own offset throughout.
            EXPECT_NEAR (engine->headOffsetDb (1, h), own + (theirs - own) * c.pair, 1.0e-12);
        }

        if (c.unit == 1)
        {
            EXPECT_EQ (engine->headOffsetDb (0, 0), 0.0);
            EXPECT_EQ (engine->flutterScale(), 1.0);
            EXPECT_EQ (engine->eraseScatter(), 0.0);
            EXPECT_EQ (engine->tensionOffset(), 0.0);
        }
        else
        {
            EXPECT_NE (engine->flutterScale(), 1.0);
        }
    }
}

TEST (EchoArrow, ReadPointsOfTheThreeArrows)
{
    // Distances behind the record head, in head distances D, over a few segments of head 1.
    struct Case { int arrow; double nearest; double farthest; bool sweepsBackwards; };
    // A point that runs back as fast as the tape runs on falls behind by two distances for each
    // one the tape moves. That takes it from 1 to 3 within a segment.
    const Case cases[] = {
        { 0, 1.0, 1.0, false },
        { 1, 1.0, 3.0, true },
        { 2, 1.0, 3.0, true },
    };

    for (const auto& c : cases)
    {
        auto s = steadySettings (1);
        s.arrow = (std::int8_t) c.arrow;
        s.rate = 1.0;
        auto engine = preparedEngine (s);
        const double distance = EchoEngine::headInches[0] * TapeLoop::cellsPerInch;

        double nearest = 1.0e9, farthest = 0.0;
        int backwardSteps = 0, forwardSteps = 0, atThree = 0, steps = 0;
        double previous = engine->readPoint (0, c.arrow);

        for (int i = 0; i < (int) (rate * 0.5); ++i)
        {
            engine->processSample (0.0, 0.0);
            const double point = engine->readPoint (0, c.arrow);
            const double behind = (engine->tapePosition() - point) / distance;

            // The start is left out of the figures, but previous still follows along, so the first
            // counted step is compared with its direct neighbour.
            if (engine->tapePosition() < 2.0 * distance)
            {
                previous = point;
                continue;
            }

            nearest = std::min (nearest, behind);
            farthest = std::max (farthest, behind);
            atThree += std::abs (behind - 3.0) < 1.0e-9 ? 1 : 0;
            backwardSteps += point < previous ? 1 : 0;
            forwardSteps += point > previous ? 1 : 0;
            ++steps;
            previous = point;
        }

        EXPECT_NEAR (nearest, c.nearest, 0.01) << "arrow " << c.arrow;
        EXPECT_LE (farthest, c.farthest + 1.0e-9) << "arrow " << c.arrow;
        EXPECT_GT (farthest, c.farthest - 0.01) << "arrow " << c.arrow;
        // Holds both ways: arrows 1 and 2 must run backwards for more than a third of the steps,
        // and arrow 0 must not.
        EXPECT_EQ (backwardSteps > steps / 3, c.sweepsBackwards) << "arrow " << c.arrow;

        // A palindrome's odd segments play forwards, three distances back.
        if (c.arrow == 1)
            EXPECT_GT (atThree, steps / 3);
        if (c.arrow == 2)
            EXPECT_EQ (atThree, 0);
        if (c.arrow == 0)
            EXPECT_EQ (forwardSteps, steps);
    }
}

TEST (EchoModes, HeadsAndArrowGlideAndTheSpringOnlyModeReadsNoHead)
{
    auto s = steadySettings (1);
    auto engine = preparedEngine (s);
    EXPECT_EQ (engine->headEnable (0), 1.0);
    EXPECT_EQ (engine->headEnable (1), 0.0);

    s.mode = 2;
    s.arrow = 2;
    // A fresh engine starts at its targets, as checked above, while configuring a running one
    // makes the values glide.
    engine->configure (s);
    for (int i = 0; i < 960; ++i)   // 20 ms
        engine->processSample (0.0, 0.0);
    // After one time constant a glide has covered 1 - 1/e, about 63 percent. The heads take 20 ms
    // for that and the arrow 30 ms, which is why it is read only after 480 more samples.
    EXPECT_NEAR (engine->headEnable (1), 1.0 - std::exp (-1.0), 0.001);
    EXPECT_NEAR (engine->headEnable (0), std::exp (-1.0), 0.001);
    for (int i = 0; i < 480; ++i)   // 30 ms in all
        engine->processSample (0.0, 0.0);
    EXPECT_NEAR (engine->arrowBlend(), 1.0 - std::exp (-1.0), 0.001);

    // Spring only: with the reverb down nothing comes out, however much went onto the tape.
    auto springOnly = steadySettings (12);
    springOnly.intensity = 0.6;
    auto tankOnly = preparedEngine (springOnly);
    std::vector<double> program ((size_t) rate, 0.0);
    for (size_t i = 0; i < program.size(); ++i)
        program[i] = 0.5 * std::sin (0.05 * (double) i);
    // Compared with exact zero, so even a faint leak from the heads would fail.
    for (double y : run (*tankOnly, program))
        ASSERT_EQ (y, 0.0);
    for (int h = 0; h < 3; ++h)
        EXPECT_EQ (tankOnly->headEnable (h), 0.0);
}

TEST (EchoChannels, AMonoBlockIsTheLeftLaneOfTheSameProgramOnBothLanes)
{
    auto s = steadySettings (11);
    s.reverbVolume = 0.5;
    s.intensity = 0.5;
    auto mono = preparedEngine (s);
    auto stereo = preparedEngine (s);

    std::vector<float> left (4096), right (4096), single (4096);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = right[i] = single[i] = 0.4f * (float) std::sin (0.01 * (double) i) * (i < 1024 ? 1.0f : 0.0f);

    // Twenty passes of 4096 samples make about 1.7 s. The tone fills only the first 1024, so later
    // passes compare what the repeats and the reverb leave.
    for (int pass = 0; pass < 20; ++pass)
    {
        float* both[] { left.data(), right.data() };
        float* one[] { single.data() };
        stereo->process (both, 2, 4096);
        mono->process (one, 1, 4096);
        for (size_t i = 0; i < single.size(); ++i)
            ASSERT_EQ (single[i], left[i]);
        // process writes its output over the input, so the buffers have to be cleared or the next
        // pass would feed the echo back in.
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
        std::fill (single.begin(), single.end(), 0.0f);
    }
}
