/*
 * Checks the supply arithmetic on plain numbers: how far the rail sags, how much ripple it
 * carries, what is lost along the busbar, and what one unit draws. Expected values are worked out
 * by hand for both characters. Slot fields and settings are also fed NaN, infinities and huge
 * values, which must still give finite results. The last tests cover smoothing per block and the
 * comparison of sample positions.
 */
#include "plugins/rack/host/SupplyModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace jx::rack;

namespace
{
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

SupplySettings settingsFor (bool broadcast, double crosstalk, double sag = 1.0, double ripple = 1.0, double busbar = 1.0)
{
    SupplySettings s;
    s.broadcast = broadcast;
    s.crosstalk = crosstalk;
    s.sag = sag;
    s.ripple = ripple;
    s.busbar = busbar;
    return s;
}
} // namespace

// The expected rail is 1 - k * crosstalk * sag * sum / 8, never below 0.25. With k 0.15, crosstalk
// 0.5, sag 2 and sum 4 that is 1 - 0.075 = 0.925. A negative sum counts as no load.
struct SagCase
{
    bool broadcast;
    double crosstalk, sag, sum, expected;
};

class SagTarget : public testing::TestWithParam<SagCase> {};

TEST_P (SagTarget, FollowsLoadCharacterAndSettings)
{
    const auto c = GetParam();
    EXPECT_NEAR (sagTarget (settingsFor (c.broadcast, c.crosstalk, c.sag), c.sum), c.expected, 1e-12);
}

INSTANTIATE_TEST_SUITE_P (Supply, SagTarget,
    testing::Values (SagCase { false, 1.0, 1.0, 8.0, 0.90 },     // Console k 0.10
                     SagCase { true, 1.0, 1.0, 8.0, 0.85 },      // Broadcast k 0.15
                     SagCase { true, 0.5, 2.0, 4.0, 1.0 - 0.15 * 0.5 * 2.0 * 0.5 },
                     SagCase { false, 0.0, 8.0, 64.0, 1.0 },     // crosstalk 0 never sags
                     SagCase { false, 1.0, 1.0, 0.0, 1.0 },      // an empty frame
                     SagCase { true, 1.0, 8.0, 8.0, 0.25 },      // 1 - 0.15 * 8 = -0.2, held at 0.25
                     SagCase { true, 3.0, 20.0, 8.0, 0.25 },     // settings beyond range are clamped
                     SagCase { false, 1.0, 1.0, -5.0, 1.0 }));

TEST (SupplyModel, RippleTargetsPerCharacter)
{
    EXPECT_NEAR (rippleTarget (settingsFor (true, 1.0), 8.0), 0.048, 1e-12);
    EXPECT_NEAR (rippleTarget (settingsFor (false, 1.0), 8.0), 0.024, 1e-12);
    // Setting 2 doubles the ripple and a load of 4 halves it, which gives the same 0.024 as the
    // line above.
    EXPECT_NEAR (rippleTarget (settingsFor (false, 1.0, 1.0, 2.0), 4.0), 0.024, 1e-12);
    EXPECT_EQ (rippleTarget (settingsFor (true, 1.0, 1.0, 0.0), 8.0), 0.0);
    // Ripple does not depend on crosstalk.
    EXPECT_NEAR (rippleTarget (settingsFor (true, 0.0), 8.0), 0.048, 1e-12);
}

TEST (SupplyModel, BusbarFedAtTheTopPosition)
{
    const double busbar = 1.5;
    std::array<double, kRackPositions> loads {};

    loads[0] = 8.0;
    // The whole load leaves at position 0, so only the first segment carries current and the
    // positions below lose nothing more.
    for (auto drop : busbarDrops (loads, busbar))
        EXPECT_FLOAT_EQ (drop, (float) (busbar * 0.01));

    loads = {};
    loads[7] = 8.0;
    const auto drops = busbarDrops (loads, busbar);
    for (int p = 0; p < kRackPositions; ++p)
        EXPECT_FLOAT_EQ (drops[(size_t) p], (float) ((p + 1) * busbar * 0.01)) << "position " << p;

    // Two half loads: each segment carries what hangs below it.
    loads = {};
    loads[2] = 2.0;
    loads[5] = 2.0;
    // A segment drops 0.01 * busbar * load / 8. The first three carry both loads, 0.005 each,
    // which makes 0.015 at position 2. The next three carry only the lower load, 0.0025 each, and
    // end at 0.0225; below position 5 no current flows.
    const auto shared = busbarDrops (loads, 1.0);
    EXPECT_FLOAT_EQ (shared[0], 0.005f);
    EXPECT_FLOAT_EQ (shared[2], 0.015f);
    EXPECT_FLOAT_EQ (shared[3], 0.0175f);
    EXPECT_FLOAT_EQ (shared[7], 0.0225f);

    for (auto drop : busbarDrops (loads, 0.0))
        EXPECT_EQ (drop, 0.0f);
}

TEST (SupplyModel, UnitLoadFromSlotFields)
{
    // The load is (first * second + third) * fourth: here (0.4 * 1.0 + 0.3) * 1.0 = 0.7.
    EXPECT_NEAR (unitLoad (0.4f, 1.0f, 0.3f, 1.0f), 0.7, 1e-6);
    EXPECT_NEAR (unitLoad (0.4f, 0.5f, 0.3f, 2.0f), 1.0, 1e-6);
    EXPECT_NEAR (unitLoad (0.4f, 0.0f, 0.3f, 0.5f), 0.15, 1e-6);
}

TEST (SupplyModel, UnitLoadBoundsGarbageFromOtherProcesses)
{
    const float bad[] = { (float) notANumber, (float) inf, (float) -inf, -1.0f, 1.0e30f };

    for (auto a : bad)
        for (auto b : bad)
        {
            const auto load = unitLoad (a, b, a, b);
            EXPECT_TRUE (std::isfinite (load));
            EXPECT_GE (load, 0.0);
            // The upper bound is the same formula with each field at its own limit.
            EXPECT_LE (load, (LoadBounds::constant * LoadBounds::level + LoadBounds::constant) * LoadBounds::draw);
        }
}

TEST (SupplyModel, NonFiniteSettingsAndSumsStayFinite)
{
    for (auto x : { notANumber, inf, -inf, 1.0e300 })
    {
        const auto s = settingsFor (true, x, x, x, x);
        EXPECT_TRUE (std::isfinite (sagTarget (s, x)));
        EXPECT_GE (sagTarget (s, x), 0.25);
        EXPECT_TRUE (std::isfinite (rippleTarget (s, x)));

        std::array<double, kRackPositions> loads;
        loads.fill (x);
        for (auto drop : busbarDrops (loads, x))
            EXPECT_TRUE (std::isfinite (drop));
    }
}

TEST (SupplyModel, SmoothingIsOneTwentyMillisecondStepPerBlock)
{
    // 960 samples at 48 kHz are 20 ms. The result is the share of the old value that is kept,
    // about 0.37 here, so 1.0 means the value holds still.
    EXPECT_NEAR (blockSmoothing (960, 48000.0), std::exp (-1.0), 1e-12);
    EXPECT_NEAR (blockSmoothing (512, 48000.0), std::exp (-512.0 / 960.0), 1e-12);
    EXPECT_EQ (blockSmoothing (0, 48000.0), 1.0);       // no time passed, no movement
    EXPECT_EQ (blockSmoothing (512, 0.0), 1.0);
}

TEST (SupplyModel, StepToleranceAndOverflowFreeDistance)
{
    // The tolerance is the larger of 0.1 s and two blocks: 4800 against 1024 here, 8192 against
    // 4800 on the next line. Without a usable rate only the two blocks remain.
    EXPECT_EQ (stepTolerance (512, 48000.0), 4800);
    EXPECT_EQ (stepTolerance (4096, 48000.0), 8192);
    EXPECT_EQ (stepTolerance (512, notANumber), 1024);

    constexpr auto big = std::numeric_limits<int64_t>::max();
    constexpr auto small = std::numeric_limits<int64_t>::min();
    EXPECT_TRUE (withinSamples (1000, 5800, 4800));
    EXPECT_FALSE (withinSamples (1000, 5801, 4800));
    EXPECT_FALSE (withinSamples (big, small, 4800));
    // The distance from the smallest int64_t to 0 is one more than the largest, so even this
    // tolerance is too small. A plain subtraction would overflow.
    EXPECT_FALSE (withinSamples (small, 0, big));
    EXPECT_TRUE (withinSamples (big, big - 3, 3));
}
