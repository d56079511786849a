/*
 * Checks the spring tank on its own: its silence before prepare, its recovery from non-finite
 * values, the effect of its settings on the sound and the ranges they are held to. The sound tests
 * use tanks that are prepared, set and then reset, and compare their outputs or energies. Because
 * reset ends the glides, the settings under test hold from the first sample, and two tanks with
 * equal settings can be compared exactly.
 */
#include "plugins/echo/dsp/SpringTank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

using namespace jx::echo;

namespace
{
constexpr double rate = 48000.0;

std::unique_ptr<SpringTank> preparedTank (const SpringTankSettings& settings = {})
{
    auto tank = std::make_unique<SpringTank>();
    tank->prepare (rate, fourCharacters ("JXEC"));
    tank->setSettings (settings);
    tank->reset();   // the glides land on the settings
    return tank;
}

/** The tank's answer to a short tone burst, `seconds` long. */
std::vector<StereoSample> burstResponse (SpringTank& tank, double seconds, double amplitude = 0.5)
{
    std::vector<StereoSample> out ((size_t) (seconds * rate));
    for (size_t i = 0; i < out.size(); ++i)
    {
        // The burst lasts 2400 samples, 50 ms or 35 cycles of 700 Hz, and silence follows. The
        // right side gets 0.3 of the left, so the two inputs differ.
        const double x = i < 2400 ? amplitude * std::sin (2.0 * std::numbers::pi * 700.0 * (double) i / rate) : 0.0;
        out[i] = tank.process (x, 0.3 * x);
    }
    return out;
}

double energyBetween (const std::vector<StereoSample>& y, double from, double to)
{
    double sum = 0.0;
    // The times become sample indices with the end excluded, and y must reach that far: 2.0 s
    // needs 96000 samples.
    for (auto i = (size_t) (from * rate); i < (size_t) (to * rate); ++i)
        sum += y[i].left * y[i].left + y[i].right * y[i].right;
    return sum;
}
} // namespace

TEST (SpringTank, IsSilentUntilPreparedAndHasTheStretchOfItsSprings)
{
    SpringTank idle;
    const auto y = idle.process (1.0, 1.0);
    EXPECT_EQ (y.left, 0.0);
    EXPECT_EQ (y.right, 0.0);

    auto tank = preparedTank();
    const int k1[] { 6, 6, 5 };
    for (int i = 0; i < Spring::count; ++i)
    {
        EXPECT_EQ (tank->spring (i).stretchK1(), k1[i]) << "spring " << i;
        EXPECT_EQ (tank->spring (i).stretchK2(), 1) << "spring " << i;
    }
}

TEST (SpringTank, ABrokenInputIsSilenceAndABrokenSpringIsClearedWhileTheOthersRingOn)
{
    auto broken = preparedTank();
    auto clean = preparedTank();

    for (int i = 0; i < 4800; ++i)
    {
        const double x = 0.4 * std::sin (0.07 * i);
        // Only the left input breaks, at one sample, while the right goes on. The single fault
        // expected below belongs to that sample.
        const bool hole = i == 100;
        const auto a = broken->process (hole ? std::numeric_limits<double>::quiet_NaN() : x, x);
        const auto b = clean->process (hole ? 0.0 : x, x);
        ASSERT_EQ (a.left, b.left) << i;
        ASSERT_EQ (a.right, b.right) << i;
    }
    EXPECT_EQ (broken->faults(), 1u);

    // A spring whose loop goes non-finite is cleared on the spot; the other two go on.
    auto tank = preparedTank();
    burstResponse (*tank, 0.2);
    tank->spring (1).ringA.entry()[0] = std::numeric_limits<double>::quiet_NaN();
    const auto faultsBefore = tank->faults();

    double after = 0.0;
    for (int i = 0; i < 2400; ++i)
    {
        const auto y = tank->process (0.0, 0.0);
        ASSERT_TRUE (std::isfinite (y.left) && std::isfinite (y.right));
        after += y.left * y.left + y.right * y.right;
    }
    EXPECT_GT (tank->faults(), faultsBefore);
    EXPECT_GT (after, 1.0e-6) << "the other springs still ring";
}

TEST (SpringTank, DriveWidthAndTensionShapeTheTank)
{
    // Drive 0 leaves the input stage linear: twice the input, twice the output.
    SpringTankSettings linear;
    linear.drive = 0.0f;
    SpringTankSettings driven;
    driven.drive = 6.0f;

    struct Case { SpringTankSettings settings; bool linear; };
    for (const auto& c : { Case { linear, true }, Case { driven, false } })
    {
        auto quiet = preparedTank (c.settings);
        auto loud = preparedTank (c.settings);
        // Amplitudes 0.25 and 0.5 differ by a factor of two, so in a linear tank doubling the
        // quiet output gives the loud one up to rounding.
        const auto a = burstResponse (*quiet, 0.2, 0.25);
        const auto b = burstResponse (*loud, 0.2, 0.5);
        double worst = 0.0;
        for (size_t i = 0; i < a.size(); ++i)
            worst = std::max (worst, std::abs (2.0 * a[i].left - b[i].left));
        if (c.linear)
            EXPECT_LT (worst, 1.0e-9);
        else
            EXPECT_GT (worst, 1.0e-3);
    }

    // Width 0 leaves only the mid: both sides the same.
    SpringTankSettings narrow;
    narrow.width = 0.0f;
    auto mono = preparedTank (narrow);
    for (const auto& y : burstResponse (*mono, 0.3))
        ASSERT_EQ (y.left, y.right);

    // The echo's tension trim: 1 (3.4 s, 6600 Hz) rings longer than 0 (1.2 s, 4200 Hz).
    SpringTankSettings slack { 1.2f, 0.45f, 4200.0f, 4200.0f, 0.75f, 0.35f, 1.0f, 0.2f, 0.9f };
    SpringTankSettings tight { 3.4f, 0.45f, 6600.0f, 4200.0f, 0.75f, 0.35f, 1.0f, 0.2f, 0.9f };
    auto a = preparedTank (slack);
    auto b = preparedTank (tight);
    const auto ya = burstResponse (*a, 2.0);
    const auto yb = burstResponse (*b, 2.0);
    // Dividing the late energy by the energy just after the 50 ms burst takes out any difference
    // in loudness, so the ratios compare decay.
    const double slackTail = energyBetween (ya, 1.0, 2.0) / energyBetween (ya, 0.05, 0.3);
    const double tightTail = energyBetween (yb, 1.0, 2.0) / energyBetween (yb, 0.05, 0.3);
    EXPECT_GT (tightTail, 10.0 * slackTail);
}

TEST (SpringTank, SettingsAreHeldToTheirRanges)
{
    SpringTank tank;
    SpringTankSettings wild;
    wild.decaySeconds = 100.0f;
    // NaN compares false with any bound, so it has no nearest limit, and the tank answers with
    // 6500. The other two go to the nearest limit, 100 to 6 and -3 to 0.
    wild.dampingHz = std::numeric_limits<float>::quiet_NaN();
    wild.width = -3.0f;
    tank.setSettings (wild);
    EXPECT_EQ (tank.settings().decaySeconds, 6.0f);
    EXPECT_EQ (tank.settings().dampingHz, 6500.0f);
    EXPECT_EQ (tank.settings().width, 0.0f);
}
