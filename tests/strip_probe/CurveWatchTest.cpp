#include "shell/processor/CurveWatch.h"

#include <gtest/gtest.h>

#include <vector>

using jx::CurveWatch;

namespace
{
struct PassCase
{
    const char* name;
    CurveWatch::Timing timing;
    std::vector<std::uint64_t> fingerprints;   // one per pass
    std::vector<bool> measured;                // whether that pass measures
};

class CurveWatchPasses : public ::testing::TestWithParam<PassCase> {};
} // namespace

TEST_P (CurveWatchPasses, MeasuresOnTheExpectedPasses)
{
    CurveWatch watch (GetParam().timing);
    for (size_t pass = 0; pass < GetParam().fingerprints.size(); ++pass)
        EXPECT_EQ (watch.isDue (GetParam().fingerprints[pass]), (bool) GetParam().measured[pass]) << "pass " << pass;
}

using enum CurveWatch::Timing;

INSTANTIATE_TEST_SUITE_P (
    Rules, CurveWatchPasses,
    ::testing::Values (
        // A response is measured on the first pass that sees a change, and not again.
        PassCase { "AtOnceMeasuresEachChangeOnItsFirstPass", atOnce, { 5, 5, 6, 6, 7, 8 }, { true, false, true, false, true, true } },
        // A transfer waits until the settings held for one pass; right after start that is the second pass.
        PassCase { "OnceStillWaitsForOneUnchangedPass", onceStill, { 5, 5, 5, 6, 6, 6 }, { false, true, false, false, true, false } },
        PassCase { "OnceStillNeverMeasuresSettingsThatMoveEveryPass", onceStill, { 1, 2, 3, 4, 5, 6, 7, 8 },
                  { false, false, false, false, false, false, false, false } },
        PassCase { "OnceStillMeasuresWhenMovingStops", onceStill, { 1, 2, 3, 3, 3 }, { false, false, false, true, false } },
        PassCase { "OnceStillReturningToTheMeasuredSettingsMeasuresNothing", onceStill, { 4, 4, 9, 4, 4 },
                  { false, true, false, false, false } }),
    [] (const auto& test) { return std::string (test.param.name); });

// An editor opening forgets what was measured: unchanged settings already seen are measured at
// the next pass, whichever the timing.
TEST (CurveWatch, ForgettingMeasuresUnchangedSettingsAtTheNextPass)
{
    for (auto timing : { atOnce, onceStill })
    {
        CurveWatch watch (timing);
        watch.isDue (3);
        watch.isDue (3);
        EXPECT_FALSE (watch.isDue (3));
        watch.forget();
        EXPECT_TRUE (watch.isDue (3));
        EXPECT_FALSE (watch.isDue (3));
    }
}
