/*
 * Steps the moving read head and the transport speed model, and checks distances, splices and
 * speed bounds. For the head, run writes one frame, advances, and then notes splices and the
 * distance to the write point; repeated runs on one head continue from its last state. A ratio
 * above 1 brings the head closer to the write point and one below 1 lets it fall behind. The
 * transport is prepared and given a starting speed before it is stepped.
 */
#include "plugins/tape/dsp/TapeReadHead.h"
#include "plugins/tape/dsp/TapeTransport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace jx::tape;

namespace
{
struct Run
{
    int splices = 0;
    double smallestDistance = 1.0e9, largestDistance = 0.0;
};

// The sine restarts at zero in each call, so a one-sample run writes silence. Results cover this
// call only.
Run run (TapeReadHead& head, double ratio, int samples, bool engaged = true)
{
    Run r;
    // Starting from the head's present state keeps a splice already under way from being counted
    // as new.
    bool was = head.isSplicing();
    for (int n = 0; n < samples; ++n)
    {
        head.write ({ (float) std::sin (n * 0.01), 0.0f, (float) std::sin (n * 0.01), 0.0f, 0.0f });
        head.advance (ratio, engaged);
        if (head.isSplicing() && ! was)
            ++r.splices;
        was = head.isSplicing();
        const double d = head.headDistance (head.readPosition());
        r.smallestDistance = std::min (r.smallestDistance, d);
        r.largestDistance = std::max (r.largestDistance, d);
    }
    return r;
}

TEST (TapeReadHead, GeometryFollowsTheRate)
{
    struct Case { double rate; int distance, ring; };
    // Both ring lengths are 3 s, four times 12 ms and 16 samples: at 48 kHz 144000 + 4 * 576 + 16
    // = 146320.
    for (const auto& c : { Case { 48000.0, 1200, 146320 }, Case { 8000.0, 200, 24000 + 4 * 96 + 16 } })
    {
        TapeReadHead head;
        head.prepare (c.rate);
        EXPECT_EQ (head.nominalDistance(), c.distance);
        EXPECT_EQ (head.ringLength(), c.ring);
        EXPECT_DOUBLE_EQ (head.headDistance (head.readPosition()), c.distance);
    }
}

TEST (TapeReadHead, UnitRatioKeepsTheDistanceWithoutSplicing)
{
    TapeReadHead head;
    head.prepare (48000.0);
    const auto r = run (head, 1.0, 96000);
    EXPECT_EQ (r.splices, 0);
    EXPECT_DOUBLE_EQ (r.smallestDistance, 1200.0);
    EXPECT_DOUBLE_EQ (r.largestDistance, 1200.0);
}

TEST (TapeReadHead, FastTapeSplicesBackBeforeOvertaking)
{
    TapeReadHead head;
    head.prepare (48000.0);
    // Three semitones up is a ratio of about 1.189, so the head gains 0.189 samples per step and
    // would use up the 1200 samples in about 6340 steps.
    const auto r = run (head, std::exp2 (3.0 / 12.0), 48000 * 2);
    EXPECT_GE (r.splices, 3);
    EXPECT_GT (r.smallestDistance, 0.0);
    EXPECT_LE (r.largestDistance, head.nearLimit() + 16.0);
}

TEST (TapeReadHead, StoppedTapeLagsUpToTheFarLimitThenSplicesToNominal)
{
    TapeReadHead head;
    head.prepare (48000.0);
    auto r = run (head, 0.0, 48000 * 2, false);
    EXPECT_EQ (r.splices, 0);
    int n = 0;
    // The counter ends the loop if no splice ever comes, so the test fails at the assertion
    // instead of hanging. As r is replaced each time, its largest distance is that of the last
    // step.
    while (! head.isSplicing() && n++ < 48000 * 2)
        r = run (head, 0.0, 1, false);
    ASSERT_TRUE (head.isSplicing());
    EXPECT_GT (r.largestDistance, head.farLimit() - head.spliceLength() - 9.0);
    // The crossfade runs while the tape stands, so the head lands at D plus the splice's length,
    // give or take the best-match search (4 ms either side).
    run (head, 0.0, head.spliceLength(), false);
    EXPECT_FALSE (head.isSplicing());
    EXPECT_NEAR (head.headDistance (head.readPosition()), 1200.0 + head.spliceLength(), 192.0 + 1.0);
}

TEST (TapeReadHead, SettledErrorIsSplicedOrTrimmedAway)
{
    struct Case { double ratio; bool expectSplice; };
    // 0.002 * 9600 brings the head 19.2 samples closer and must be removed by one splice. 0.001 *
    // 9600 gives 9.6 samples, which must be trimmed away without one.
    for (const auto& c : { Case { 1.002, true }, Case { 1.001, false } })
    {
        TapeReadHead head;
        head.prepare (48000.0);
        run (head, c.ratio, 9600);   // 0.2 s: about 19 or 10 samples closer
        const double error = 1200.0 - head.headDistance (head.readPosition());
        EXPECT_GT (error, 5.0);
        const auto r = run (head, 1.0, 72000);
        EXPECT_EQ (r.splices, c.expectSplice ? 1 : 0);
        EXPECT_NEAR (head.headDistance (head.readPosition()), 1200.0, 0.05) << c.ratio;
    }
}

TEST (TapeReadHead, SpliceLandsWhereTheInputLinesUp)
{
    // A periodic input: the chosen splice point must be in phase with what the head plays.
    TapeReadHead head;
    head.prepare (48000.0);
    const double period = 100.0;
    for (int n = 0; n < 20000; ++n)
    {
        const float v = (float) std::sin (2.0 * 3.141592653589793 * n / period);
        head.write ({ v, v, v, v, 0.0f });
        head.advance (1.0, true);
    }
    const double target = head.findSplice (3000.0);
    // fmod keeps the sign of its first argument. Adding 100 whole periods keeps that positive
    // without changing the phase.
    const double offset = std::fmod (head.readPosition() - target + 100.0 * period, period);
    // The phase error is measured to the nearer period boundary, so an offset of 97 counts as 3.
    EXPECT_LT (std::min (offset, period - offset), 4.01);   // the candidate grid steps by 4
}

TEST (TapeTransport, WowAndFlutterStayInTheirBounds)
{
    struct Case { double flutter; bool portable, engaged; double bound; };
    // At full flutter the bound is (1 + 3) * 0.0004 = 0.0016, or 0.005 for the portable machine.
    const Case cases[] = {
        { 0.12, false, true, 0.12 * 0.0004 },
        { 1.0, false, true, (1.0 + 24.0 * 0.125) * 0.0004 },
        { 1.0, true, true, (1.0 + 24.0 * 0.125) * 0.00125 },
        { 1.0, true, false, 0.025 },
    };
    for (const auto& c : cases)
    {
        TapeTransport t;
        t.prepare (48000.0);
        t.seat (1.05, 11.7, 0.0, 0.0, 77u);
        t.resetSpeed (15.0, true);
        double worst = 0.0;
        for (int n = 0; n < 96000; ++n)
        {
            t.stepSpeed (15.0, c.engaged, c.portable);
            worst = std::max (worst, std::abs (t.wowFlutter (c.flutter, 15.0, c.portable, c.engaged)));
        }
        EXPECT_LE (worst, c.bound + 1.0e-15);
        // The lower limit rules out a transport that passes by hardly moving.
        EXPECT_GT (worst, 0.3 * c.bound);
    }
}

TEST (TapeTransport, StopRunsDownToExactlyZero)
{
    TapeTransport t;
    t.prepare (48000.0);
    t.resetSpeed (15.0, true);
    for (int n = 0; n < (int) (0.16 * 48000); ++n)
        t.stepSpeed (15.0, false, false);
    EXPECT_NEAR (t.speed(), 15.0 * std::exp (-1.0), 0.01);   // one studio time constant
    for (int n = 0; n < 48000 * 10; ++n)
        t.stepSpeed (15.0, false, false);
    // A pure exponential would still stand near 4e-27 here, so reaching exactly zero takes a final
    // snap.
    EXPECT_EQ (t.speed(), 0.0);
}
} // namespace
