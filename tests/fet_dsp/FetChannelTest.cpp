/*
 * Drives single channels through settings changes and watches the crossfade between their two
 * circuits. An update either alters the active circuit in place or, for a structural change, sets
 * up the other circuit, makes it active at once and starts a countdown that each processed sample
 * shortens by one. The tests read active, fadeCounter and circuits directly, so they depend on
 * that bookkeeping as well as on the sound. They also cover what passes from one circuit to the
 * next and the value exchanged for stereo linking.
 */
#include "FetTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace jx::fet;

namespace
{
using fettest::preparedChannel;
using fettest::runSine;
using fettest::settingsFor;
using jx::fet::FetChannel;
using jx::fet::FetSettings;
namespace fetModel = jx::fet::fetModel;

TEST (FetChannel, CrossfadeLastsThirtyMilliseconds)
{
    // The length is 0.03 times the sample rate: 96000 gives 2880 and 88200 gives 2646.
    const std::pair<double, int> cases[] = { { 96000.0, 2880 }, { 88200.0, 2646 }, { 192000.0, 5760 }, { 352800.0, 10584 } };
    for (auto [rate, length] : cases)
    {
        FetChannel channel;
        channel.prepare (rate);
        EXPECT_EQ (channel.fadeLength, length) << rate;
    }
}

// With nothing playing yet there is nothing to fade from, so the first update fills circuit 0
// directly and puts the bias on its target instead of letting it glide there.
TEST (FetChannel, FirstUpdateConfiguresCircuitZeroWithoutFade)
{
    FetSettings s = settingsFor (fetModel::germanium);
    s.bias = 0.5;
    auto channel = preparedChannel (s);
    EXPECT_TRUE (channel.initialised);
    EXPECT_EQ (channel.active, 0);
    EXPECT_EQ (channel.fadeCounter, 0);
    EXPECT_EQ (channel.activeCircuit().model, fetModel::germanium);
    EXPECT_EQ (channel.activeCircuit().bias, channel.activeCircuit().biasTarget) << "snapped on first use";
}

TEST (FetChannel, OnlyStructuralChangesCrossfade)
{
    struct Case { const char* what; void (*change) (FetSettings&, FetChannel&); bool fades; };
    // Tolerance and supply live on the channel, not in the settings, so the update that follows
    // has to notice them although the settings are unchanged.
    const Case cases[] = {
        { "model", [] (FetSettings& s, FetChannel&) { s.model = fetModel::crush760; }, true },
        { "stage", [] (FetSettings& s, FetChannel&) { s.stage = 2; }, true },
        { "revision", [] (FetSettings& s, FetChannel&) { s.rev = true; }, true },
        { "tolerance", [] (FetSettings&, FetChannel& c) { c.unitTolerances.pinchOff = 0.05; }, true },
        { "threshold", [] (FetSettings& s, FetChannel&) { s.thresh = -10.0; }, false },
        { "colour", [] (FetSettings& s, FetChannel&) { s.coloron = false; }, false },
        { "supply", [] (FetSettings&, FetChannel& c) { c.supply = 0.7; }, false },
    };
    for (const auto& c : cases)
    {
        FetSettings s = settingsFor (fetModel::fet76);
        auto channel = preparedChannel (s);
        c.change (s, channel);
        channel.update (s);
        // active names the incoming circuit from the start of a fade; the counter, not active,
        // tells whether the old one is still heard.
        EXPECT_EQ (channel.fadeCounter, c.fades ? channel.fadeLength : 0) << c.what;
        EXPECT_EQ (channel.active, c.fades ? 1 : 0) << c.what;
    }
}

TEST (FetChannel, CrossfadeRunsItsLengthThenStops)
{
    auto channel = preparedChannel (settingsFor (fetModel::fet76));
    channel.update (settingsFor (fetModel::germanium));
    const int length = channel.fadeLength;
    for (int i = 0; i < length; ++i)
    {
        // The update itself uses up none of the fade: the counter holds the full length before the
        // first sample and 1 before the last.
        ASSERT_EQ (channel.fadeCounter, length - i);
        channel.process (0.1);
    }
    EXPECT_EQ (channel.fadeCounter, 0);
}

TEST (FetChannel, ModelSwitchCarriesTheGainReductionOver)
{
    for (int target : { fetModel::crush760, fetModel::germanium, fetModel::precision })
    {
        FetSettings s = settingsFor (fetModel::fet76);
        s.r4 = false;
        s.r20 = true;
        auto channel = preparedChannel (s);
        runSine (channel, 4.0, 20000);
        const double before = channel.activeCircuit().gainReductionDb();
        // Reduction is negative in dB. It must be deep here, or a new circuit starting from zero
        // could come close to passing.
        ASSERT_LT (before, -6.0);

        channel.update (settingsFor (target));
        // Read before any further sample, so the value must have been handed over by the update
        // and cannot have been rebuilt by the new detector.
        EXPECT_NEAR (channel.activeCircuit().gainReductionDb(), before, 0.5) << "model " << target;
    }
}

TEST (FetChannel, EarlyRestartKeepsTheDominantCircuit)
{
    auto channel = preparedChannel (settingsFor (fetModel::fet76));
    channel.update (settingsFor (fetModel::germanium));   // 0 -> 1
    // With a fade of 2880 samples this leaves the counter at 2160, so the outgoing circuit still
    // has the larger share.
    for (int i = 0; i < channel.fadeLength / 4; ++i)
        channel.process (0.5);
    channel.update (settingsFor (fetModel::precision));   // circuit 0 still dominates: rebuild circuit 1
    EXPECT_EQ (channel.active, 1);
    EXPECT_EQ (channel.circuits[0].model, fetModel::fet76);
    EXPECT_EQ (channel.activeCircuit().model, fetModel::precision);
    // The rebuilt circuit gets a whole new fade, not the remainder of the interrupted one.
    EXPECT_EQ (channel.fadeCounter, channel.fadeLength);

    // Now 720 of 2880 samples remain. Circuit 1 has the larger share, so it is kept as the
    // outgoing side and circuit 0 is the one rebuilt.
    for (int i = 0; i < channel.fadeLength * 3 / 4; ++i)
        channel.process (0.5);
    channel.update (settingsFor (fetModel::crush760));     // past half way: the new circuit counts
    EXPECT_EQ (channel.active, 0);
    EXPECT_EQ (channel.circuits[1].model, fetModel::precision);
}

TEST (FetChannel, PrepareForgetsARunningCrossfade)
{
    auto channel = preparedChannel (settingsFor (fetModel::fet76));
    channel.update (settingsFor (fetModel::germanium));
    ASSERT_GT (channel.fadeCounter, 0);

    channel.prepare (192000.0);
    EXPECT_EQ (channel.fadeCounter, 0);
    // Clearing this flag sends the next update down the first-use path; otherwise the change of
    // model below would start a fade.
    EXPECT_FALSE (channel.initialised);
    channel.update (settingsFor (fetModel::crush760));
    EXPECT_EQ (channel.active, 0);
    EXPECT_EQ (channel.fadeCounter, 0);
    EXPECT_EQ (channel.activeCircuit().model, fetModel::crush760);
}

TEST (FetChannel, LinkValueRoundTrip)
{
    auto fet = preparedChannel (settingsFor (fetModel::fet76));
    fet.applyLinkValue (0.3);
    EXPECT_EQ (fet.linkValue(), 0.3);
    // The FET link value cannot go below zero, so a negative value from the other side is stored
    // as 0.
    fet.applyLinkValue (-2.0);
    EXPECT_EQ (fet.linkValue(), 0.0);

    auto precision = preparedChannel (settingsFor (fetModel::precision));
    // For the precision model the link value is a positive number of dB, opposite in sign to
    // gainReductionDb: 6 means -6 dB.
    precision.applyLinkValue (6.0);
    EXPECT_NEAR (precision.linkValue(), 6.0, 1.0e-9);
    EXPECT_NEAR (precision.activeCircuit().gainReductionDb(), -6.0, 1.0e-9);
}
} // namespace
