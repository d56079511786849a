/*
 * Checks the pure functions that turn raw settings into ones the circuits can use. Snapping moves
 * values onto the steps and ranges of the chosen model and forces switches that model does not
 * offer; sanitising replaces non-finite numbers and clamps indices. The ratio button network and
 * the germanium knee widths are compared with tables of expected numbers. Each function returns a
 * new value, so the tests need no prepared channel and no order between them.
 */
#include "plugins/fet/dsp/FetSettings.h"

#include <gtest/gtest.h>

#include <limits>

using namespace jx::fet;

namespace
{
using jx::fet::FetSettings;
namespace fetModel = jx::fet::fetModel;
namespace fetStage = jx::fet::fetStage;

FetSettings withModel (int model)
{
    FetSettings s;
    s.model = model;
    return s;
}

struct NetworkCase
{
    bool r4, r8, r12, r20;
    double gain, thresholdFactor;
};

TEST (RatioButtonNetwork, MatchesTheResistorTable)
{
    // With r4 and r20 both down, r8 and r12 make no difference: three rows expect 15.5146 and
    // 0.7021. With r8, r12 and r20 down the result differs from each of those buttons alone.
    const NetworkCase cases[] = {
        { true, false, false, false, 5.6466, 0.3381 },
        { false, true, false, false, 12.3746, 1.3975 },
        { false, false, true, false, 19.1025, 2.6598 },
        { false, false, false, true, 27.2721, 6.0410 },
        { true, true, true, true, 15.5146, 0.7021 },
        { true, false, false, true, 15.5146, 0.7021 },
        { true, true, false, true, 15.5146, 0.7021 },
        { false, true, true, true, 22.0252, 2.4184 },
    };
    for (const auto& c : cases)
    {
        const auto network = jx::fet::ratioButtonNetwork (c.r4, c.r8, c.r12, c.r20);
        EXPECT_TRUE (network.any);
        // Half a unit in the fourth decimal, the precision to which the table is written.
        EXPECT_NEAR (network.detectorGain, c.gain, 5.0e-5) << c.r4 << c.r8 << c.r12 << c.r20;
        EXPECT_NEAR (network.thresholdFactor, c.thresholdFactor, 5.0e-5) << c.r4 << c.r8 << c.r12 << c.r20;
    }
}

TEST (RatioButtonNetwork, NoButtonMeansNoDetector)
{
    const auto network = jx::fet::ratioButtonNetwork (false, false, false, false);
    EXPECT_FALSE (network.any);
    EXPECT_EQ (network.detectorGain, 0.0);
    EXPECT_EQ (network.thresholdFactor, 0.0);
}

TEST (SnapFetSettings, CrushThresholdStepsInTwoDecibels)
{
    // The steps are even numbers from -24 to -4. An odd value lies halfway between two of them and
    // takes the lower, so -13 becomes -14; values outside the range take the nearest end, so 0
    // becomes -4.
    const std::pair<double, double> cases[] = {
        { -13.0, -14.0 }, { -11.0, -12.0 }, { -3.0, -4.0 }, { -40.0, -24.0 },
        { 0.0, -4.0 }, { -24.0, -24.0 }, { -5.0, -6.0 }, { -7.0, -8.0 },
    };
    for (auto [given, expected] : cases)
    {
        auto s = withModel (fetModel::crush760);
        s.thresh = given;
        EXPECT_EQ (jx::fet::snapFetSettings (s).thresh, expected) << given;
    }
}

TEST (SnapFetSettings, CrushSnapsToNearestStepWithTiesGoingDown)
{
    // A pointer to member lets one table cover several fields: the loop writes the given value
    // through it and reads the snapped one back the same way.
    struct Case { double FetSettings::*field; double given, expected; };
    // Ties fall to the lower step: 7.5 lies midway between 5 and 10 and gives 5, and 1.375 midway
    // between 0.25 and 2.5 gives 0.25. Just past a midpoint the upper step wins, as with release
    // 301. The gate release is different: its two values, 25 and 5000, switch at 900, far below
    // their midpoint.
    const Case cases[] = {
        { &FetSettings::ratio, 4.0, 3.0 }, { &FetSettings::ratio, 7.5, 5.0 }, { &FetSettings::ratio, 15.0, 10.0 },
        { &FetSettings::ratio, 1.4, 1.0 }, { &FetSettings::ratio, 30.0, 20.0 },
        { &FetSettings::attack, 0.2, 0.25 }, { &FetSettings::attack, 1.375, 0.25 }, { &FetSettings::attack, 14.0, 25.0 },
        { &FetSettings::release, 300.0, 200.0 }, { &FetSettings::release, 301.0, 400.0 }, { &FetSettings::release, 5000.0, 3200.0 },
        { &FetSettings::gaterel, 899.0, 25.0 }, { &FetSettings::gaterel, 900.0, 5000.0 },
    };
    for (const auto& c : cases)
    {
        auto s = withModel (fetModel::crush760);
        s.*c.field = c.given;
        EXPECT_EQ (jx::fet::snapFetSettings (s).*c.field, c.expected) << c.given;
    }
}

TEST (SnapFetSettings, ModelRulesForceTheirSwitches)
{
    // Starting with every switch on makes a forced-off switch visible. The triode stage serves the
    // same purpose, as two of the models replace it with a stage of their own.
    FetSettings everythingOn;
    everythingOn.atkoff = everythingOn.autorel = everythingOn.dirty = true;
    everythingOn.limiter = everythingOn.gateon = everythingOn.coloron = true;
    everythingOn.stage = fetStage::triode;

    auto fet76 = everythingOn;
    fet76.model = fetModel::fet76;
    const auto a = jx::fet::snapFetSettings (fet76);
    EXPECT_FALSE (a.autorel || a.dirty || a.limiter || a.gateon);
    EXPECT_TRUE (a.atkoff);
    // This model keeps the requested stage, whereas the next two force push-pull and class A.
    EXPECT_EQ (a.stage, fetStage::triode);

    auto crush = everythingOn;
    crush.model = fetModel::crush760;
    const auto b = jx::fet::snapFetSettings (crush);
    EXPECT_FALSE (b.dirty || b.atkoff);
    EXPECT_TRUE (b.autorel && b.limiter && b.gateon);
    EXPECT_EQ (b.stage, fetStage::pushPull);

    auto germanium = everythingOn;
    germanium.model = fetModel::germanium;
    const auto c = jx::fet::snapFetSettings (germanium);
    EXPECT_FALSE (c.atkoff || c.autorel || c.limiter || c.gateon);
    EXPECT_TRUE (c.dirty);
    EXPECT_EQ (c.stage, fetStage::classA);

    auto precision = everythingOn;
    precision.model = fetModel::precision;
    const auto d = jx::fet::snapFetSettings (precision);
    EXPECT_FALSE (d.atkoff || d.autorel || d.coloron || d.dirty || d.limiter || d.gateon);
}

TEST (SnapFetSettings, ModelRangesAndCommonClamps)
{
    auto fet76 = withModel (fetModel::fet76);
    fet76.attack = 30.0;
    fet76.release = 25.0;
    // The same field has different limits per model: 0.8 is the longest attack here, while the
    // germanium model below has 0.5 as its shortest.
    EXPECT_EQ (jx::fet::snapFetSettings (fet76).attack, 0.8);
    EXPECT_EQ (jx::fet::snapFetSettings (fet76).release, 50.0);

    auto germanium = withModel (fetModel::germanium);
    germanium.ratio = 20.0;
    germanium.attack = 0.02;
    germanium.release = 3200.0;
    germanium.schpf = 45.0;   // halfway between 30 and 60
    const auto g = jx::fet::snapFetSettings (germanium);
    EXPECT_EQ (g.ratio, 10.0);
    EXPECT_EQ (g.attack, 0.5);
    EXPECT_EQ (g.release, 3000.0);
    EXPECT_EQ (g.schpf, 30.0);

    auto any = withModel (fetModel::precision);
    any.knee = 9;
    any.thresh = -75.0;
    any.gatethresh = -10.0;
    any.bias = -3.0;
    const auto p = jx::fet::snapFetSettings (any);
    EXPECT_EQ (p.knee, 6);
    EXPECT_EQ (p.thresh, -60.0);
    EXPECT_EQ (p.gatethresh, -20.0);
    EXPECT_EQ (p.bias, -1.0);
}

TEST (SnapFetSettings, LeavesItsArgumentAlone)
{
    auto s = withModel (fetModel::crush760);
    // A ratio of 4 would snap to 3 in this model, so a change made in place could not go
    // unnoticed.
    s.ratio = 4.0;
    (void) jx::fet::snapFetSettings (s);
    EXPECT_EQ (s.ratio, 4.0);
}

TEST (SanitizeFetSettings, NonFiniteNumbersFallBackToDefaultsAndIndicesClamp)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    FetSettings s;
    s.model = 9;
    s.stage = -4;
    s.ratio = nan;
    // Infinity is not clamped to the end of the range: minus infinity gives the default threshold,
    // not -60.
    s.thresh = -inf;
    s.attack = inf;
    s.release = nan;
    s.bias = nan;
    s.gatethresh = nan;
    s.gaterel = inf;
    s.schpf = nan;
    s.drive = inf;

    const auto clean = jx::fet::sanitizeFetSettings (s);
    const FetSettings defaults;
    // Indices go to the nearest valid end instead of a default: 9 becomes the last model and -4
    // the first stage.
    EXPECT_EQ (clean.model, fetModel::precision);
    EXPECT_EQ (clean.stage, fetStage::classA);
    EXPECT_EQ (clean.ratio, defaults.ratio);
    EXPECT_EQ (clean.thresh, defaults.thresh);
    EXPECT_EQ (clean.attack, defaults.attack);
    EXPECT_EQ (clean.release, defaults.release);
    EXPECT_EQ (clean.bias, defaults.bias);
    EXPECT_EQ (clean.gatethresh, defaults.gatethresh);
    EXPECT_EQ (clean.gaterel, defaults.gaterel);
    EXPECT_EQ (clean.schpf, defaults.schpf);
    EXPECT_EQ (clean.drive, defaults.drive);
}

TEST (GermaniumKnee, CompCurveWidths)
{
    const double widths[] = { 12.0, 8.0, 5.0, 3.0, 1.5, 0.3 };
    for (int knee = 1; knee <= 6; ++knee)
        EXPECT_EQ (jx::fet::germaniumKneeDb (knee), widths[knee - 1]);
    // Out-of-range knees use the nearest end of the table, so 0 acts like 1 and 99 like 6.
    EXPECT_EQ (jx::fet::germaniumKneeDb (0), 12.0);
    EXPECT_EQ (jx::fet::germaniumKneeDb (99), 0.3);
}
} // namespace
