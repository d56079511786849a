/*
 * Tests the opto cell through its gain and through the light, conductances and trap charge behind
 * it. Most tests prepare a cell, drive it with a 1 kHz tone or silence at 48 kHz, and compare it
 * with its dark state or with a second cell that differs in one respect. Release is measured as
 * the time in silence until the gain is back above a level. The last test steps two cells as a
 * pair and expects exactly the state each reaches alone.
 */
#include "plugins/opto/dsp/OptoCell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

using namespace jx::opto;

namespace
{
constexpr double rate = 48000.0;

OptoCell preparedCell (float release = 1.0f, float tail = 1.0f, bool fast = false)
{
    OptoCell cell;
    cell.setControls (1.0f, release, tail, fast);
    cell.prepare (rate);
    return cell;
}

// A 1 kHz sine of the given amplitude into the side chain, for a number of seconds.
void drive (OptoCell& cell, double amplitude, double seconds)
{
    // The phase starts at zero on each call, and an amplitude of 0 gives the silence used for
    // releases.
    const int count = (int) (seconds * rate);
    for (int i = 0; i < count; ++i)
        cell.step ((float) (amplitude * std::sin (2.0 * M_PI * 1000.0 * i / rate)));
}

// Seconds of silence until the gain climbs back above the level.
double recoveryTime (OptoCell cell, float level)
{
    // The cell is a copy, so measuring leaves the caller's cell as it was. The gain is read before
    // each step, so a cell already at the level returns 0.
    for (int i = 0; i < (int) (20.0 * rate); ++i)
    {
        if (cell.gain() >= level)
            return i / rate;
        cell.step (0.0f);
    }
    // Also the answer for a cell that never gets there, so two such cells would compare as equal.
    return 20.0;
}

TEST (OptoCell, DarkCellPassesTheDividerLoss)
{
    auto cell = preparedCell();
    EXPECT_NEAR (cell.gain(), 0.97384f, 0.00001f);
    // The same loss in decibels: 20 · log10(0.97384) is about -0.230.
    EXPECT_NEAR (20.0 * std::log10 (cell.gain()), -0.230, 0.001);

    drive (cell, 0.0, 1.0);
    EXPECT_EQ (cell.light, 0.0);
    EXPECT_EQ (cell.conductanceA, cell.constants.darkConductance);
    EXPECT_EQ (cell.conductanceB, cell.constants.darkConductance);
    EXPECT_NEAR (cell.gain(), 0.97384f, 0.00001f);
}

TEST (OptoCell, LightBelowTheThresholdGeneratesNothing)
{
    auto cell = preparedCell();
    // A steady side chain with a mean square of 0.0009, under the 0.001 threshold.
    for (int i = 0; i < (int) (5.0 * rate); ++i)
        cell.step (0.03f);

    // Five seconds let the light settle on 0.03² = 0.0009. The conductances below must then equal
    // the dark value exactly: light under the threshold adds nothing, not merely little.
    EXPECT_NEAR (cell.light, 0.0009, 1.0e-9);
    EXPECT_EQ (cell.conductanceA, cell.constants.darkConductance);
    EXPECT_EQ (cell.conductanceB, cell.constants.darkConductance);
}

TEST (OptoCell, LightLowersTheGainAndSilenceReleasesIt)
{
    auto cell = preparedCell();
    drive (cell, 1.0, 0.5);
    const float lit = cell.gain();
    EXPECT_LT (lit, 0.5f) << "a loud side chain gives deep reduction";
    EXPECT_GT (lit, 0.0f);

    drive (cell, 0.0, 1.0);
    const float released = cell.gain();
    EXPECT_GT (released, lit);
    // After deep reduction the trap memory holds the cell lit for many seconds.
    drive (cell, 0.0, 30.0);
    EXPECT_GT (cell.gain(), released);
    EXPECT_GT (cell.gain(), 0.95f) << "the cell goes dark again";
}

TEST (OptoCell, SustainedReductionFillsTheTrapsAndSlowsTheRelease)
{
    auto brief = preparedCell();
    // Both cells get the same level, for 50 ms and for 4 s, so the difference in trap fill and
    // recovery comes from the duration alone.
    drive (brief, 1.0, 0.05);
    auto sustained = preparedCell();
    drive (sustained, 1.0, 4.0);

    EXPECT_GT (sustained.trapFill(), brief.trapFill());
    EXPECT_GT (sustained.trapFill(), 0.0);
    EXPECT_LE (sustained.trapFill(), 1.0);
    EXPECT_GT (recoveryTime (sustained, 0.9f), recoveryTime (brief, 0.9f));
}

TEST (OptoCell, ZeroTailDisablesTheTrapsAndShortensTheRelease)
{
    auto noTail = preparedCell (1.0f, 0.0f);
    drive (noTail, 1.0, 4.0);
    EXPECT_EQ (noTail.trapCharge, 0.0);
    // With no trap capacity the fill must still be a plain 0; a NaN would fail this comparison.
    EXPECT_EQ (noTail.trapFill(), 0.0);

    auto withTail = preparedCell (1.0f, 1.0f);
    drive (withTail, 1.0, 4.0);
    EXPECT_LT (recoveryTime (noTail, 0.9f), recoveryTime (withTail, 0.9f));
}

TEST (OptoCell, ScalesAtOrBelowZeroActAsTheFloor)
{
    // Release and attack scales of 0 and below behave as 0.01, not as a frozen or broken cell.
    for (const float scale : { 0.0f, -2.0f })
    {
        OptoCell floored, reference;
        floored.setControls (scale, scale, 1.0f, false);
        floored.prepare (rate);
        reference.setControls (0.01f, 0.01f, 1.0f, false);
        reference.prepare (rate);

        drive (floored, 1.0, 0.2);
        drive (reference, 1.0, 0.2);
        // Exact equality, so the scale has to be raised to 0.01 before anything is derived from
        // it.
        EXPECT_EQ (floored.gain(), reference.gain()) << scale;
        EXPECT_EQ (floored.attackCoefficient, reference.attackCoefficient) << scale;
        // Equal gains alone would not rule out a conductance that is infinite in both cells.
        EXPECT_TRUE (std::isfinite (floored.conductanceA));
    }
}

TEST (OptoCell, FastModelLightsUpSooner)
{
    auto slow = preparedCell (1.0f, 1.0f, false);
    auto fast = preparedCell (1.0f, 1.0f, true);
    // Three periods of the tone, short enough that the gain still shows how fast each model
    // responds.
    drive (slow, 0.5, 0.003);
    drive (fast, 0.5, 0.003);
    EXPECT_LT (fast.gain(), slow.gain());
}

TEST (OptoCell, SetControlsKeepsTheState)
{
    auto cell = preparedCell();
    drive (cell, 1.0, 0.2);
    const auto before = cell;
    cell.setControls (3.0f, 0.5f, 2.0f, true);
    EXPECT_EQ (cell.conductanceA, before.conductanceA);
    EXPECT_EQ (cell.trapCharge, before.trapCharge);
    EXPECT_EQ (cell.light, before.light);
    // Without this check the test would also pass if setControls did nothing.
    EXPECT_NE (cell.attackCoefficient, before.attackCoefficient);
}

TEST (OptoCell, BrokenSamplesDoNotPoisonTheCell)
{
    auto cell = preparedCell();
    cell.step (std::numeric_limits<float>::quiet_NaN());
    cell.step (std::numeric_limits<float>::infinity());
    // Finite, but its square of 1e60 is far beyond the float range of about 3.4e38.
    cell.step (1.0e30f);
    // A NaN that had got into the state would outlast the silence, because it survives any further
    // arithmetic in a feedback path.
    drive (cell, 0.0, 0.5);
    EXPECT_TRUE (std::isfinite (cell.gain()));
    EXPECT_TRUE (std::isfinite (cell.conductanceA));
}
TEST (OptoCell, PairedCellsStepAsEachStepsAlone)
{
    // Bit for bit, for a pair whose cells differ in constants and controls, through silence,
    // light below and far above the threshold, no trap capacity and broken samples.
    struct Case
    {
        const char* what;
        float releaseLeft, tailLeft, releaseRight, tailRight;
        bool fastLeft, fastRight;
        int unit;
        double pair;
    };
    const Case cases[] = {
        { "reference pair", 1.0f, 1.0f, 1.0f, 1.0f, false, false, 1, 0.0 },
        { "drifted pair", 1.0f, 1.0f, 1.0f, 1.0f, false, false, 3, 0.6 },
        { "mixed models", 0.3f, 2.0f, 3.0f, 0.5f, false, true, 5, 1.0 },
        { "no traps, floor scales", 0.0f, 0.0f, -1.0f, 0.0f, true, true, 8, 0.3 },
    };

    for (const auto& c : cases)
    {
        OptoCell left = preparedCell (c.releaseLeft, c.tailLeft, c.fastLeft);
        OptoCell right = preparedCell (c.releaseRight, c.tailRight, c.fastRight);
        applyOptoUnit (left, right, c.unit, c.pair);
        // Copied after the unit is applied, since that changes the constants of both cells; the
        // lone cells must start from the same ones.
        OptoCell aloneL = left, aloneR = right;

        for (int i = 0; i < 20000; ++i)
        {
            // The level rises from 0.05 to 3.05 over 12000 samples, reaching 1.30 at sample 5000
            // where the first broken one goes in, then 8000 samples of silence test the release.
            const double envelope = i < 12000 ? 0.05 + 3.0 * i / 12000.0 : 0.0;
            float xl = (float) (envelope * std::sin (0.03 * i));
            float xr = (float) (0.7 * envelope * std::sin (0.05 * i + 1.0));
            // Only one channel is broken at a time, here the left and one sample later the right,
            // so a fault leaking into the other cell shows.
            if (i == 5000)
                xl = std::numeric_limits<float>::quiet_NaN();
            if (i == 5001)
                xr = std::numeric_limits<float>::infinity();

            OptoCell::stepPair (left, right, xl, xr);
            aloneL.step (xl);
            aloneR.step (xr);

            for (const auto& [paired, alone] : { std::pair { &left, &aloneL }, std::pair { &right, &aloneR } })
            {
                // A NaN never equals itself, so these checks also require the state to remain a
                // number after the broken samples.
                ASSERT_EQ (paired->conductanceA, alone->conductanceA) << c.what << ", sample " << i;
                ASSERT_EQ (paired->conductanceB, alone->conductanceB) << c.what << ", sample " << i;
                ASSERT_EQ (paired->trapCharge, alone->trapCharge) << c.what << ", sample " << i;
                ASSERT_EQ (paired->light, alone->light) << c.what << ", sample " << i;
            }
        }
    }
}
} // namespace
