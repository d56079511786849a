/*
 * Checks the dropout generator's gain sample by sample at 48 kHz: none without a rate, the count,
 * length and depth of events at a set rate, and the limits of the rate itself. Fixed seeds make
 * the long runs repeatable.
 */
#include "plugins/tape/dsp/DropoutGenerator.h"

#include <gtest/gtest.h>

using namespace jx::tape;

namespace
{
TEST (DropoutGenerator, RateZeroNeverDips)
{
    DropoutGenerator d;
    d.setSampleRate (48000.0);
    d.seed (123);
    d.setRate (0.0);
    for (int i = 0; i < 480000; ++i)
        ASSERT_EQ (d.next(), 1.0);
}

TEST (DropoutGenerator, EventsHaveTheirDepthLengthAndSpacing)
{
    DropoutGenerator d;
    d.setSampleRate (48000.0);
    d.seed (0x1234567u);
    d.setRate (2.0);
    int events = 0, length = 0, shortest = 1 << 30;
    double deepest = 0.0, lowestGain = 1.0;
    const int seconds = 600;
    for (int i = 0; i < 48000 * seconds; ++i)
    {
        const double g = d.next();
        lowestGain = std::min (lowestGain, g);
        // Gain can be exactly 1.0 at an event's ends, so inEvent() counts as well. The first
        // sample outside closes the event.
        if (d.inEvent() || g < 1.0)
        {
            ++length;
            deepest = std::max (deepest, d.reduction());
        }
        else if (length > 0)
        {
            ++events;
            shortest = std::min (shortest, length);
            length = 0;
        }
    }
    // At 2 per second, 600 seconds should bring about 1200 events; the tolerance accepts 1080 to
    // 1320.
    EXPECT_NEAR ((double) events / seconds, 2.0, 0.2);
    EXPECT_GE (shortest, 8 - 2);      // the sine-squared ends touch 1.0
    EXPECT_LE (deepest, 0.80 + 1e-12);
    EXPECT_GE (lowestGain, 0.2 - 1e-12);
}

TEST (DropoutGenerator, TooFastIsHeldAtFourPerSecond)
{
    DropoutGenerator d;
    d.setSampleRate (48000.0);
    d.setRate (100.0);
    EXPECT_EQ (d.rate(), 4.0);
    d.setRate (-1.0);
    EXPECT_EQ (d.rate(), 0.0);
}
} // namespace
