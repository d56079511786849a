#include "plugins/kiv/dsp/CoreStepPair.h"
#include "plugins/kiv/dsp/MagneticCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>

using namespace jx::kiv;

namespace
{
SaturatingInductor inductorOf (double nominal)
{
    SaturatingInductor l;
    l.nominal = nominal;
    l.perUnit = nominal / core::initialPermeability;
    l.fieldPerAmp = core::fieldScale / 0.5;
    l.clear();
    l.inUse = l.inductance();
    return l;
}

TEST (CoreLangevin, TableFollowsTheFunctionAndItsSymmetries)
{
    EXPECT_DOUBLE_EQ (coreLangevin (8.0), 0.875);
    EXPECT_DOUBLE_EQ (coreLangevin (20.0), 0.95);
    EXPECT_DOUBLE_EQ (coreLangevinSlope (10.0), 0.01);
    for (double x : { 0.0, 1.0e-5, 0.3, 1.7, 4.2, 7.99 })
    {
        EXPECT_EQ (coreLangevin (-x), -coreLangevin (x));
        EXPECT_EQ (coreLangevinSlope (-x), coreLangevinSlope (x));
        const double exact = x < 1.0e-4 ? x / 3.0 : 1.0 / std::tanh (x) - 1.0 / x;
        EXPECT_NEAR (coreLangevin (x), exact, 2.0e-6) << x;
    }
    EXPECT_TRUE (std::isnan (coreLangevin (std::numeric_limits<double>::quiet_NaN())));
}

TEST (SaturatingInductor, UnmagnetisedCoreGivesTheNominalInductance)
{
    auto l = inductorOf (0.42);
    EXPECT_NEAR (l.inductance(), 0.42, 1.0e-15);
    EXPECT_NEAR (l.step (0.0), 0.42, 1.0e-15);
    EXPECT_EQ (l.magnetisation, 0.0);
}

TEST (SaturatingInductor, ConstantCurrentTakesNoFurtherStep)
{
    auto l = inductorOf (0.42);
    (void) l.step (0.01);
    (void) l.step (0.02);
    const double magnetisation = l.magnetisation;
    const double inductance = l.step (0.02);
    EXPECT_EQ (l.magnetisation, magnetisation);
    EXPECT_EQ (l.step (0.02), inductance);
}

TEST (SaturatingInductor, LargeCurrentsSitOnTheFloorAndSmallOnesNearNominal)
{
    auto l = inductorOf (0.5);
    (void) l.step (1.0e-5);
    EXPECT_NEAR (l.inductance(), 0.5, 0.5 * 1.0e-3);

    for (int i = 1; i <= 200; ++i)
        (void) l.step (i * 0.05);   // far into saturation
    EXPECT_LT (l.slope, core::initialPermeability / 50.0 - 1.0);
    EXPECT_DOUBLE_EQ (l.inductance(), 0.5 / 50.0);
    EXPECT_GT (l.saturation(), 0.9);
    EXPECT_LE (l.saturation(), 1.0);
}

TEST (JilesAtherton, NonFiniteFieldsNeverReachTheMagnetisation)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    for (auto [m, h, dh] : { std::tuple { 1000.0, nan, nan }, { 1000.0, 5.0, nan }, { 1000.0, inf, inf }, { nan, 1.0, 1.0 } })
    {
        const auto r = jilesAthertonStep (m, h, dh);
        EXPECT_TRUE (std::isfinite (r.magnetisation));
        EXPECT_TRUE (std::isfinite (r.slope));
    }

    auto l = inductorOf (0.3);
    (void) l.step (0.05);
    const double before = l.magnetisation;
    (void) l.step (nan);
    EXPECT_EQ (l.magnetisation, before);
    EXPECT_TRUE (std::isfinite (l.step (0.06)));
}

TEST (JilesAtherton, FieldSwingTracesAHysteresisLoop)
{
    // Up and back down through zero field: the core keeps a remanence of the sign it came from.
    double m = 0.0, previous = 0.0;
    for (int i = 1; i <= 400; ++i)
    {
        const double h = 100.0 * i / 400.0;
        m = jilesAthertonStep (m, h, h - previous).magnetisation;
        previous = h;
    }
    for (int i = 399; i >= 0; --i)
    {
        const double h = 100.0 * i / 400.0;
        m = jilesAthertonStep (m, h, h - previous).magnetisation;
        previous = h;
    }
    EXPECT_GT (m, 0.0);
    EXPECT_LT (m, core::saturation);
}
// A field that leaps across the whole loop in one sample can leave the magnetisation lagging its
// anhysteretic value by more than the pinning holds. The core must come back to that value on
// its next step, whichever way the field moves, rather than stay at saturation with an
// inductance that flips with the current's direction.
TEST (JilesAtherton, AMagnetisationLeftBeyondThePinningTakesItsAnhystereticValue)
{
    const struct
    {
        const char* name;
        double m, h, dh;
    } stuck[] = {
        { "at +saturation, small field, falling", core::saturation, 0.5, -0.01 },
        { "at -saturation, small field, rising", -core::saturation, -0.5, 0.01 },
        { "at +saturation, field reversed, falling", core::saturation, -30.0, -1.0 },
        { "near -saturation, field reversed, rising", -2.6e5, 25.0, 0.5 },
    };

    for (const auto& c : stuck)
    {
        SCOPED_TRACE (c.name);
        const double anhysteretic = coreLangevin ((c.m * core::coupling + c.h) / core::shape) * core::saturation;
        ASSERT_GT (std::abs (anhysteretic - c.m) * core::coupling, core::irreversibleWeight * core::pinning)
            << "not a case beyond the pinning";

        const auto r = jilesAthertonStep (c.m, c.h, c.dh);
        EXPECT_NEAR (r.magnetisation, anhysteretic, 1.0e-9 * core::saturation);
        EXPECT_GE (r.slope, 0.0);
        EXPECT_LE (r.slope, core::initialSlope);
    }
}

#if JX_KIV_CORE_PAIRS
// Two cores stepped side by side must each land exactly where its own step lands, in either
// half, including a core that does not move, fields beyond the tables, clamping at saturation
// and fields that are not numbers.
TEST (JilesAtherton, PairStepsEachCoreExactlyAsItsOwnStep)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Core
    {
        double m, h, dh;
    };
    const Core cores[] = {
        { 0.0, 3.0, 3.0 },            // first rise from rest
        { 1.2e5, 40.0, -0.7 },        // falling, magnetised
        { -2.0e5, -90.0, 5.0 },       // rising against the magnetisation
        { 5.0e4, 12.0, 0.0 },         // no change: keeps its state
        { 2.7e5, 150.0, 80.0 },       // beyond the table, clamped at saturation
        { -2.6e5, -200.0, -60.0 },    // beyond the table on the other side
        { 3.0e4, nan, 1.0 },          // not a number
        { 1.0e3, 0.2, 1.0e-9 },       // a tiny step
        { 2.75e5, 0.5, -0.01 },       // left at saturation beyond the pinning
    };
    for (const auto& a : cores)
        for (const auto& b : cores)
        {
            double m[2] = { a.m, b.m }, slope[2] = { 7.0, 9.0 };
            const double h[2] = { a.h, b.h }, dh[2] = { a.dh, b.dh };
            jilesAthertonStepPair (m, slope, h, dh);
            const Core pair[2] = { a, b };
            const double before[2] = { 7.0, 9.0 };
            for (int c = 0; c < 2; ++c)
            {
                auto expected = JilesAthertonResult { pair[c].m, before[c] };
                if (pair[c].dh != 0.0)
                    expected = jilesAthertonStep (pair[c].m, pair[c].h, pair[c].dh);
                EXPECT_EQ (m[c], expected.magnetisation) << a.m << " / " << b.m << " half " << c;
                EXPECT_EQ (slope[c], expected.slope) << a.m << " / " << b.m << " half " << c;
            }
        }
}

#if JX_KIV_CORE_QUADS
// Four cores in one AVX2 register, every mix of the cases above in every quarter: each must
// land exactly where its own step lands.
TEST (JilesAtherton, QuadStepsEachCoreExactlyAsItsOwnStep)
{
    if (! jx::runsSimdPath (jx::SimdPath::avx2))
        GTEST_SKIP() << "no AVX2 on this processor";
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Core
    {
        double m, h, dh;
    };
    const Core cores[] = {
        { 0.0, 3.0, 3.0 }, { 1.2e5, 40.0, -0.7 }, { -2.0e5, -90.0, 5.0 }, { 5.0e4, 12.0, 0.0 },
        { 2.7e5, 150.0, 80.0 }, { -2.6e5, -200.0, -60.0 }, { 3.0e4, nan, 1.0 }, { 1.0e3, 0.2, 1.0e-9 },
        { 2.75e5, 0.5, -0.01 },
    };
    constexpr int count = (int) std::size (cores);
    for (int mix = 0; mix < count * count * count * count; ++mix)
    {
        Core quad[4];
        double m[4], slope[4], h[4], dh[4];
        for (int c = 0, rest = mix; c < 4; ++c, rest /= count)
        {
            quad[c] = cores[rest % count];
            m[c] = quad[c].m;
            h[c] = quad[c].h;
            dh[c] = quad[c].dh;
            slope[c] = 7.0 + c;
        }
        jilesAthertonStepQuad (m, slope, h, dh);
        for (int c = 0; c < 4; ++c)
        {
            auto expected = JilesAthertonResult { quad[c].m, 7.0 + c };
            if (quad[c].dh != 0.0)
                expected = jilesAthertonStep (quad[c].m, quad[c].h, quad[c].dh);
            ASSERT_EQ (m[c], expected.magnetisation) << "mix " << mix << " quarter " << c;
            ASSERT_EQ (slope[c], expected.slope) << "mix " << mix << " quarter " << c;
        }
    }
}
#endif

// Two inductors stepped side by side through a swing, one of them fed a non-finite current now
// and then: each must follow exactly what its own step calls give.
TEST (SaturatingInductor, PairStepsEachInductorExactlyAsItsOwnStep)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    auto pairA = inductorOf (0.3), pairB = inductorOf (0.05);
    auto aloneA = pairA, aloneB = pairB;
    for (int i = 0; i < 3000; ++i)
    {
        const double a = 0.4 * std::sin (i * 0.01) + 0.01 * std::sin (i * 0.7);
        const double b = i % 500 == 7 ? nan : (i % 300 == 5 ? 0.0 : 2.0 * std::sin (i * 0.013));
        double inductance[2];
        stepInductorPair (pairA, pairB, a, b, inductance);
        ASSERT_EQ (inductance[0], aloneA.step (a)) << i;
        ASSERT_EQ (inductance[1], aloneB.step (b)) << i;
        ASSERT_EQ (pairB.magnetisation, aloneB.magnetisation) << i;
        ASSERT_EQ (pairA.previousField, aloneA.previousField) << i;
    }
}
#endif
} // namespace
