/*
 * Feeds channels with values no healthy host would send and checks that output, meters and
 * internal state stay finite. The bad values arrive by each route in turn: samples, the supply
 * factor, settings, sample rate, unit tolerances and the link. Most tests loop over a list of
 * settings that switches on as many options as possible for each model and stage, so that a bad
 * value meets the optional code too. A finite output alone is not enough, since a spoilt state
 * could surface later, so the circuits are inspected as well.
 */
#include "FetTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace jx::fet;

namespace
{
using fettest::preparedChannel;
using fettest::runSine;
using fettest::settingsFor;
using jx::fet::FetChannel;
using jx::fet::FetSettings;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
// Finite itself, but doubling or squaring it overflows to infinity, so a finiteness check on the
// input alone would not catch it.
constexpr double huge = std::numeric_limits<double>::max();

void expectFinite (FetChannel& channel, const char* what)
{
    // Visits all the channel's circuits, not just the active one, because an idle circuit with a
    // spoilt state would be heard at the next crossfade.
    for (const auto& circuit : channel.circuits)
    {
        EXPECT_TRUE (std::isfinite (circuit.gainReductionDb())) << what;
        EXPECT_TRUE (std::isfinite (circuit.detector.control)) << what;
        EXPECT_TRUE (std::isfinite (circuit.outputStage.core.magnetisation)) << what;
        EXPECT_TRUE (std::isfinite (circuit.fetMeter)) << what;
    }
}

/** Every model, stage and dynamics option that has its own code path. */
std::vector<FetSettings> everyPath()
{
    std::vector<FetSettings> all;
    for (int model = 0; model < 4; ++model)
    {
        for (int stage = 0; stage < 3; ++stage)
        {
            // Options a model does not have are switched on too; snapping the settings is what
            // turns them off again.
            FetSettings s = settingsFor (model);
            s.stage = stage;
            s.drive = 2.0;
            s.r8 = s.r20 = true;
            s.gateon = s.limiter = s.autorel = s.scemph = true;
            s.gatemode = stage == 1;
            s.schpf = 90.0;
            s.dirty = true;
            // Gives bias -1, 0 and 1 for stages 0, 1 and 2, so both ends and the middle are
            // covered.
            s.bias = -1.0 + stage;
            all.push_back (s);
        }
    }
    return all;
}

TEST (FetRobustness, GarbageSamplesNeverPoisonTheOutput)
{
    const double garbage[] = { nan, inf, -inf, huge, -huge, 1.0e300, -1.0e12, 1.0e6 };
    for (const auto& s : everyPath())
    {
        auto channel = preparedChannel (s);
        channel.update (settingsFor ((s.model + 1) % 4));   // also exercise a running crossfade
        for (int i = 0; i < 20000; ++i)
        {
            // One sample in 97 is garbage, starting with NaN at i = 0. About 207 hits in 20000
            // samples take each of the eight values many times, with 96 ordinary samples between
            // hits to show up lasting damage.
            const double x = i % 97 == 0 ? garbage[(i / 97) % std::size (garbage)] : 2.0 * std::sin (i * 0.07);
            ASSERT_TRUE (std::isfinite (channel.process (x))) << "model " << s.model << " stage " << s.stage << " at " << i;
        }
        expectFinite (channel, "after garbage");

        // ...and the channel still works afterwards.
        channel.update (s);
        runSine (channel, 0.5, 20000);
        double peak = 0.0;
        for (int i = 0; i < 2000; ++i)
            peak = std::max (peak, std::abs (channel.process (0.5 * std::sin (2.0 * std::numbers::pi * 1000.0 * i / fettest::rate))));
        // Finite output could also mean a channel stuck at silence, so a real signal must come
        // through after the recovery time.
        EXPECT_GT (peak, 0.01) << "model " << s.model << " stage " << s.stage;
    }
}

TEST (FetRobustness, SupplyFromAnotherProcessIsTamed)
{
    for (double supply : { nan, inf, -inf, 0.0, -1.0, -5.0, 1.0e9, -1.0e300 })
    {
        for (const auto& s : everyPath())
        {
            auto channel = preparedChannel (s, supply);
            for (const auto& circuit : channel.circuits)
            {
                EXPECT_GT (circuit.outputStage.supplyFactor, 0.0) << supply;
                EXPECT_TRUE (std::isfinite (circuit.outputStage.supplyFactor)) << supply;
            }
            EXPECT_TRUE (std::isfinite (channel.activeCircuit().detector.thresholdDb)) << supply;
            EXPECT_GE (channel.activeCircuit().detector.offset, 0.0) << supply;
            for (int i = 0; i < 3000; ++i)
                ASSERT_TRUE (std::isfinite (channel.process (3.0 * std::sin (i * 0.03)))) << supply;
            expectFinite (channel, "supply");
        }
    }
    // The deviation from 1 is halved: 0.8 gives 1 - 0.2 / 2 = 0.9. A negative supply gives 0.5,
    // the same as a supply of 0 would by that rule, and NaN counts as full supply.
    EXPECT_EQ (jx::fet::halfStrengthSupply (nan), 1.0);
    EXPECT_EQ (jx::fet::halfStrengthSupply (-1.0), 0.5);
    EXPECT_EQ (jx::fet::halfStrengthSupply (0.8), 0.9);
}

TEST (FetRobustness, GarbageSettingsRatesAndTolerances)
{
    FetSettings s;
    s.model = 17;
    s.stage = 99;
    s.ratio = nan;
    s.thresh = -inf;
    s.attack = -5.0;
    s.release = 1.0e300;
    s.bias = inf;
    s.knee = -3;
    s.gatethresh = nan;
    s.gaterel = -1.0;
    s.schpf = 1.0e300;
    s.drive = 1.0e300;
    s.gateon = s.limiter = true;

    for (double rate : { nan, 0.0, -48000.0, inf, 1.0e300, 44100.0 })
    {
        FetChannel channel;
        channel.prepare (rate);
        channel.unitTolerances = { nan, inf, -1.0e300 };
        channel.update (s);
        // The second update brings nothing new. NaN never equals itself, so a raw NaN tolerance
        // would look like a change on every update and start another fade.
        channel.update (s);
        EXPECT_EQ (channel.fadeCounter, 0) << "sanitised tolerances compare equal, no endless crossfades";
        for (int i = 0; i < 3000; ++i)
            ASSERT_TRUE (std::isfinite (channel.process (2.0 * std::sin (i * 0.05)))) << rate;
        expectFinite (channel, "settings");
    }

    for (int model = 0; model < 4; ++model)
    {
        FetSettings zeroDrive = settingsFor (model);
        zeroDrive.drive = 0.0;
        auto channel = preparedChannel (zeroDrive);
        // Exact zeros are mixed in because zero drive with zero input is where a 0 / 0 would
        // appear.
        for (int i = 0; i < 3000; ++i)
            ASSERT_TRUE (std::isfinite (channel.process (i % 50 == 0 ? 0.0 : std::sin (i * 0.05)))) << model;
    }
}

TEST (FetRobustness, LinkIgnoresNonFiniteValues)
{
    for (int model : { jx::fet::fetModel::fet76, jx::fet::fetModel::precision })
    {
        auto channel = preparedChannel (settingsFor (model));
        channel.applyLinkValue (0.2);
        channel.applyLinkValue (nan);
        channel.applyLinkValue (inf);
        EXPECT_NEAR (channel.linkValue(), 0.2, 1.0e-9);
        // Unlike NaN and infinity this value is finite, so no particular link value is expected
        // afterwards, only finite output and state.
        channel.applyLinkValue (1.0e300);
        EXPECT_TRUE (std::isfinite (channel.process (1.0)));
        expectFinite (channel, "link");
    }
}
} // namespace
