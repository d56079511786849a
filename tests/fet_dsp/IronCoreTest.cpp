/*
 * Checks the magnetic core model from its lookup tables up to its two-lane and four-lane forms. A
 * core's state is its magnetisation and the last field it saw, and a step moves the first
 * according to the change in the second, so results depend on the order of the fields.
 * IronCore::step serves as the reference: stepPair and IronCoreQuad must match it bit for bit,
 * IronCorePair within a small rounding margin.
 */
#include "shell/dsp/IronCore.h"
#include "shell/dsp/IronCorePair.h"
#include "shell/dsp/IronCoreQuad.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
using jx::IronCore;

TEST (LangevinTables, EndEntriesHoldTheLimits)
{
    const double* value = jx::langevinTables();
    // Values and slopes share one array, with the slopes starting tableSize entries after the
    // values.
    const double* slope = value + IronCore::tableSize;

    EXPECT_EQ (value[0], 0.0);
    // The function coth (x) - 1 / x cannot be evaluated at 0, so the first entries must hold its
    // limits there: value 0 and slope 1/3.
    EXPECT_DOUBLE_EQ (slope[0], 1.0 / 3.0);
    EXPECT_DOUBLE_EQ (value[4096], 1.0 / std::tanh (30.0) - 1.0 / 30.0);
    EXPECT_NEAR (slope[4096], 1.0 / 900.0, 1.0e-12);
    EXPECT_EQ (jx::langevinTables(), value) << "built once, shared";
}

TEST (LangevinTables, LookupIsOddAndSaturatesAtTheRangeEnd)
{
    const auto positive = jx::langevinLookup (2.5);
    const auto negative = jx::langevinLookup (-2.5);
    EXPECT_NEAR (positive.value, 1.0 / std::tanh (2.5) - 1.0 / 2.5, 1.0e-5);
    EXPECT_DOUBLE_EQ (negative.value, -positive.value);
    EXPECT_DOUBLE_EQ (negative.slope, positive.slope);

    const double* value = jx::langevinTables();
    // The neighbours of 30 just inside the range are the largest inputs that still go through the
    // table, where an index could run past the last entry. NaN must also give the end value, not
    // an arbitrary index.
    for (double x : { 30.0, 1.0e9, std::nextafter (30.0, 0.0), -std::nextafter (30.0, 0.0),
                      std::numeric_limits<double>::quiet_NaN() })
    {
        const auto sample = jx::langevinLookup (x);
        EXPECT_NEAR (std::abs (sample.value), value[4096], 1.0e-12) << x;
        EXPECT_TRUE (std::isfinite (sample.slope)) << x;
    }
}

TEST (IronCore, RepeatingTheFieldChangesNothing)
{
    IronCore core;
    core.step (40.0);
    const IronCore before = core;
    EXPECT_EQ (core.step (40.0), before.magnetisation);
    EXPECT_EQ (core.magnetisation, before.magnetisation);
    EXPECT_EQ (core.lastField, before.lastField);
}

TEST (IronCore, RisingFieldSaturatesWithoutOvershoot)
{
    IronCore core;
    for (int i = 1; i <= 4000; ++i)
    {
        core.step (i * 0.5);
        ASSERT_LE (core.magnetisation, IronCore::saturation);
    }
    EXPECT_GT (core.magnetisation, 0.9 * IronCore::saturation);
}

TEST (IronCore, FallingFieldTakesAnotherPathThanRising)
{
    IronCore core;
    // The exact comparison with probe works because the probes used here fall on a step: from 60
    // to -60, i = 400 gives 60 - 40 = 20. A probe between steps would return 0.
    auto sweep = [&core] (double from, double to, double probe) {
        double atProbe = 0.0;
        for (int i = 0; i <= 1200; ++i)
        {
            const double field = from + (to - from) * i / 1200.0;
            core.step (field);
            if (field == probe)
                atProbe = core.magnetisation;
        }
        return atProbe;
    };

    // The sweeps share one core and must stay in this order, as each starts from the state the
    // previous one left. This first one magnetises the core up to 60.
    sweep (0.0, 60.0, 0.0);
    const double fallingAt20 = sweep (60.0, -60.0, 20.0);
    const double risingAt20 = sweep (-60.0, 60.0, 20.0);
    EXPECT_GT (fallingAt20, risingAt20 + 30000.0);

    const double remanence = sweep (60.0, 0.0, 0.0);
    EXPECT_GT (remanence, 30000.0) << "the core remembers where it came from";
}

TEST (IronCore, FieldsBeyondTheTableStayBounded)
{
    IronCore core;
    // The order matters: the jumps between huge fields of opposite sign make extreme field
    // changes, and 3.0 then returns to the table's range before the last jump out.
    for (double field : { 500.0, 1.0e6, 1.0e300, -1.0e300, -1.0e6, 3.0, 1.0e300 })
    {
        core.step (field);
        EXPECT_TRUE (std::isfinite (core.magnetisation)) << field;
        EXPECT_LE (std::abs (core.magnetisation), IronCore::saturation) << field;
        EXPECT_EQ (core.lastField, field);
    }
}

TEST (IronCore, NegativeSlopeLeavesMagnetisationUnchanged)
{
    // Deep negative saturation with a rising field: the irreversible term outweighs the rest.
    IronCore core;
    core.magnetisation = -IronCore::saturation;
    EXPECT_EQ (core.step (1.0), -IronCore::saturation);
    // The field is still recorded although the magnetisation was held, so the next step measures
    // its change from 1.0.
    EXPECT_EQ (core.lastField, 1.0);
}

TEST (IronCore, NonFiniteFieldLeavesTheCoreAlone)
{
    IronCore core;
    core.step (50.0);
    const IronCore before = core;
    for (double field : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity() })
    {
        EXPECT_EQ (core.step (field), before.magnetisation);
        EXPECT_EQ (core.lastField, before.lastField);
    }
    // Since lastField stayed at 50, this step sees a finite change of -100 and the core carries on
    // normally.
    EXPECT_TRUE (std::isfinite (core.step (-50.0)));
}
} // namespace

namespace
{
// Fields across the table and beyond its end (|h / a| >= 30), repeats, reversals and broken
// values, for cores stepped side by side, each lane with its own history.
const std::vector<double> sideBySideFields { 0.5, 3.0, 3.0, -40.0, 200.0, 422.9, 423.1, -500.0, 1.0e6, std::nan (""),
                                             -2.0, std::numeric_limits<double>::infinity(), 7.5, -7.5, 0.0, 1.0e-9,
                                             -1.0e-9, 60.0, 59.0, 61.0 };
} // namespace

TEST (IronCore, PairsStepLikeSingleCoresBitForBit)
{
    const auto& fields = sideBySideFields;

    IronCore a, b, singleA, singleB;

    for (size_t i = 0; i < fields.size() * 3; ++i)
    {
        // Three passes over the 20 fields are scaled by 1.0, 1.1 and 1.2. The stride of 7 below
        // shares no factor with 20, so the second lane visits all the fields in another order, and
        // a NaN in one lane meets an ordinary field in the other.
        const double fa = fields[i % fields.size()] * (1.0 + 0.1 * (double) (i / fields.size()));
        const double fb = fields[(i * 7 + 3) % fields.size()];
        const auto both = IronCore::stepPair (a, b, jx::pairOf (fa, fb));

        // The single cores are stepped inside the assertions, so these lines also advance the
        // reference and cannot be removed or repeated on their own.
        ASSERT_EQ (both[0], singleA.step (fa)) << i;
        ASSERT_EQ (both[1], singleB.step (fb)) << i;
        ASSERT_EQ (a.lastField, singleA.lastField) << i;
        ASSERT_EQ (b.lastField, singleB.lastField) << i;
    }
}

TEST (IronCore, QuadsStepLikeSingleCoresBitForBit)
{
    const auto& fields = sideBySideFields;
    std::array<IronCore, 4> cores {}, single {};
    cores[1].lastField = single[1].lastField = -3.0;   // lanes starting apart
    cores[2].magnetisation = single[2].magnetisation = 2.0e5;

    jx::IronCoreQuad quad;
    quad.load (cores);

    for (size_t i = 0; i < fields.size() * 3; ++i)
    {
        jx::DoubleQuad field {};

        // The lanes walk the list with strides 1, 3, 5 and 7. Stride 5 divides 20, so lane 2 sees
        // just four entries: 3.0, -500.0, 7.5 and 60.0.
        for (size_t k = 0; k < 4; ++k)
            field[k] = fields[(i * (2 * k + 1) + k) % fields.size()] * (1.0 + 0.1 * (double) (i / fields.size()));

        quad.step (field);

        for (size_t k = 0; k < 4; ++k)
        {
            ASSERT_EQ (quad.magnetisation[k], single[k].step (field[k])) << i << " lane " << k;
            ASSERT_EQ (quad.lastField[k], single[k].lastField) << i << " lane " << k;
        }
    }

    quad.store (cores);

    for (size_t k = 0; k < 4; ++k)
        EXPECT_EQ (cores[k].magnetisation, single[k].magnetisation);
}

// The rearranged pair step rounds differently from IronCore::step but must walk the same loops:
// across the table and past its end, through reversals, repeats and broken fields.
TEST (IronCorePair, FollowsTheReferenceStepWithinRounding)
{
    const auto& fields = sideBySideFields;
    IronCore referenceA, referenceB;
    referenceB.magnetisation = -1.5e5;
    referenceB.lastField = 12.0;
    // The pair is loaded from copies, so the reference cores can advance separately and the copies
    // can later receive the stored result.
    IronCore startA = referenceA, startB = referenceB;
    auto pair = jx::IronCorePair::of (startA, startB);

    for (size_t i = 0; i < fields.size() * 5; ++i)
    {
        const double fa = fields[i % fields.size()] * (1.0 + 0.1 * (double) (i / fields.size()));
        const double fb = fields[(i * 7 + 3) % fields.size()];
        const auto both = pair.step (jx::pairOf (fa, fb));

        ASSERT_NEAR (both[0], referenceA.step (fa), 1.0e-9 * IronCore::saturation) << i;
        ASSERT_NEAR (both[1], referenceB.step (fb), 1.0e-9 * IronCore::saturation) << i;
        // The field is stored and not computed, so it must match exactly even though the
        // magnetisation may differ by rounding. Equality also shows that no NaN was stored, since
        // NaN never equals itself.
        ASSERT_EQ (pair.lastField[0], referenceA.lastField) << i;
        ASSERT_EQ (pair.lastField[1], referenceB.lastField) << i;
    }

    // A slow sine through a full loop, where the reference's slopes matter most.
    for (int i = 0; i < 20000; ++i)
    {
        // The amplitude itself drifts between 150 and 450, so successive loops differ in size and
        // the largest pass the end of the table.
        const double field = 300.0 * std::sin (i * 0.001) * (1.0 + 0.5 * std::sin (i * 0.00037));
        const auto both = pair.step (jx::splat (field));
        ASSERT_NEAR (both[0], referenceA.step (field), 1.0e-9 * IronCore::saturation) << i;
        ASSERT_NEAR (both[1], referenceB.step (field), 1.0e-9 * IronCore::saturation) << i;
    }

    pair.store (startA, startB);
    EXPECT_EQ (startA.magnetisation, pair.magnetisation[0]);
    EXPECT_EQ (startB.lastField, pair.lastField[1]);
}

TEST (IronCorePair, BrokenOrRepeatedFieldsLeaveTheCoreAlone)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();

    for (const double field : { 40.0, nan, inf, -inf })
    {
        // The braces give magnetisation first, then the last field. Both lanes start at 40, which
        // makes the first tested field a repeat.
        auto pair = jx::IronCorePair::of (IronCore { 1.2e5, 40.0 }, IronCore { -2.0e4, 40.0 });
        const auto before = pair;
        const auto after = pair.step (jx::splat (field));

        EXPECT_EQ (after[0], before.magnetisation[0]) << field;
        EXPECT_EQ (after[1], before.magnetisation[1]) << field;
        EXPECT_EQ (pair.lastField[0], 40.0) << field;
        EXPECT_EQ (pair.lastField[1], 40.0) << field;
    }
}

TEST (IronCorePair, StaysWithinSaturationAndKeepsAPoisonedStateVisible)
{
    auto pair = jx::IronCorePair::of (IronCore {}, IronCore {});

    for (int i = 1; i <= 400; ++i)
    {
        // The lanes swing in opposite directions on each step, and the first also grows with i, up
        // to 4.0e9 at the end.
        const double swing = i % 2 == 0 ? 1.0e7 : -1.0e7;
        const auto m = pair.step (jx::pairOf (swing * i, -swing));
        ASSERT_LE (std::abs (m[0]), IronCore::saturation) << i;
        ASSERT_LE (std::abs (m[1]), IronCore::saturation) << i;
    }

    // The owner resets on a non-finite state; the step must not hide one behind a bound.
    pair.magnetisation = jx::pairOf (std::numeric_limits<double>::quiet_NaN(), 0.0);
    const auto m = pair.step (jx::splat (5.0));
    EXPECT_TRUE (std::isnan (m[0]));
    // The lanes must stay independent: a NaN in the first may not leak into the second.
    EXPECT_TRUE (std::isfinite (m[1]));
}
