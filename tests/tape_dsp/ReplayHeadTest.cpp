/*
 * Feeds test signals through the replay head one sample at a time and checks its frequency
 * response, its fractional delay and its reset. Every head gets its sample rate and then its
 * configuration before the first sample. The response test reads levels from gainDbAt, while the
 * others look at single output samples.
 */
#include "plugins/tape/dsp/ReplayHead.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

using namespace jx::tape;

namespace
{
double gainDbAt (double freq, double bumpHz, double bumpDb, double gapHz, double tiltDb)
{
    ReplayHead head;
    head.setSampleRate (48000.0);
    head.configure (bumpHz, bumpDb, gapHz, tiltDb);
    double power = 0.0;
    const int n = 48000;
    for (int i = 0; i < n; ++i)
    {
        const double y = head.process (std::sin (2.0 * std::numbers::pi * freq * i / 48000.0), 1.0);
        // Only the second half second counts, which leaves out the filters' start-up. At 50 Hz
        // that is 25 whole cycles, so no partial cycle skews the mean.
        if (i >= n / 2)
            power += y * y;
    }
    // A unit sine has a mean square of 0.5, so the factor 2 makes unity gain read 0 dB.
    return 10.0 * std::log10 (power / (n / 2) * 2.0);
}

TEST (ReplayHead, DelayOfOneRepeatsThePreviousSample)
{
    // Two heads at delays 0.02 and 0.5 reveal the filtered sample f exactly; a head at delay 1
    // must give the f of one sample earlier.
    ReplayHead a;
    a.setSampleRate (48000.0);
    a.configure (50.0, 1.2, 15000.0, 1.0);
    ReplayHead b = a, c = a;
    double previous = 0.0;
    for (int i = 0; i < 64; ++i)
    {
        const double x = std::sin (i * 0.3);
        const double nearly = a.process (x, 0.02);
        const double half = b.process (x, 0.5);
        // Takes the output as linear in the delay: with nearly = f + 0.02k and half = f + 0.5k,
        // the k terms cancel and 0.48 f remains.
        const double f = (0.5 * nearly - 0.02 * half) / 0.48;
        EXPECT_NEAR (c.process (x, 1.0), previous, 1.0e-12);
        previous = f;
    }
}

TEST (ReplayHead, FractionalDelayIsClamped)
{
    ReplayHead a, b;
    for (auto* h : { &a, &b })
    {
        h->setSampleRate (48000.0);
        h->configure (50.0, 1.2, 20000.0, 0.0);
    }
    for (int i = 0; i < 32; ++i)
    {
        const double x = std::cos (i * 0.7);
        EXPECT_DOUBLE_EQ (a.process (x, 5.0), b.process (x, 1.98));
    }
}

TEST (ReplayHead, BumpLiftsItsFrequencyAndGapCutsTheTop)
{
    EXPECT_NEAR (gainDbAt (50.0, 50.0, 1.2, 20000.0, 0.0), 1.2, 0.1);
    EXPECT_NEAR (gainDbAt (1000.0, 50.0, 1.2, 20000.0, 0.0), 0.0, 0.1);
    EXPECT_LT (gainDbAt (10000.0, 50.0, 1.2, 2000.0, 0.0), -20.0);
    // Tilt: a +3 dB high band lifts 10 kHz by about 3 dB.
    EXPECT_NEAR (gainDbAt (10000.0, 50.0, 0.0, 0.48 * 48000.0, 3.0) - gainDbAt (10000.0, 50.0, 0.0, 0.48 * 48000.0, 0.0),
                 3.0, 0.5);
}

TEST (ReplayHead, ClearForgetsTheSignal)
{
    ReplayHead head;
    head.setSampleRate (48000.0);
    head.configure (50.0, 1.2, 15000.0, 1.0);
    for (int i = 0; i < 100; ++i)
        head.process (1.0, 1.0);
    head.clear();
    EXPECT_EQ (head.process (0.0, 1.0), 0.0);
    // The delay of 1.5 reaches back past the first sample after the clear, so older history must
    // be zero too.
    EXPECT_EQ (head.process (0.0, 1.5), 0.0);
}
} // namespace
