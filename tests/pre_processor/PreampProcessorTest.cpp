/*
 * Drives the whole preamp processor with sine waves and checks levels, meters and internal state.
 * Circuit switches load one of two engine sets and fade over to it, while the other controls act
 * on the set already playing. The tests cover that choice, the slow level matching, and the pad,
 * clean, delta and power paths. Settings are made through the harness and take effect in the
 * blocks run afterwards, so most tests let the processor settle before they measure.
 */
#include "PreampTestHarness.h"

using namespace jx::pre;

namespace jx::test
{
namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;
// Positions are counted in oversampled engine samples: one block is 512 of the 2880 in a 30 ms
// fade, so it moves the fade by about 0.178.
constexpr double engineSamplesPerBlock = 2.0 * block;
constexpr double crossfadeSamples = 2.0 * rate * 0.03;

struct PreampFixture : ::testing::Test
{
    PreampHarness h;

    void SetUp() override { h.prepare (rate, block); }
};
} // namespace

TEST_F (PreampFixture, DefaultsAreUnityWithNothingToCompensate)
{
    EXPECT_EQ (h.processor.getOversamplingFactor(), 2);
    EXPECT_FLOAT_EQ (h.processor.meterEff.load(), 0.0f);
    EXPECT_FLOAT_EQ (h.processor.meterAutogain.load(), 0.0f);

    const auto out = h.run (1.0, 0.01f);
    // The level is RMS, hence the division by the square root of 2: a peak of 0.01 should read
    // about -43 dB.
    EXPECT_NEAR (tailDb (out), 20.0 * std::log10 (0.01 / std::sqrt (2.0)), 0.1);

    // The ag meter shows the measured residual alone.
    EXPECT_NEAR (h.processor.meterAutogain.load(), h.processor.matchResidual(), 1e-5);
}

TEST_F (PreampFixture, OnlyCircuitSwitchesCrossfadeTheEngineSets)
{
    struct Case { const char* id; float value; bool crossfades; };
    const std::vector<Case> cases {
        { "model", 3.0f, true }, { "source", 0.0f, true }, { "unit", 4.0f, true }, { "z", 1.0f, true },
        { "gain", 12.0f, false }, { "cal", 2.0f, false }, { "iron", 1.5f, false }, { "pair", 0.5f, false },
        { "output", -6.0f, false }, { "pad", 1.0f, false }, { "coloron", 0.0f, false },
    };

    for (const auto& c : cases)
    {
        // A new harness for each case, so an earlier switch or a fade still running cannot
        // influence the next one.
        PreampHarness fresh;
        fresh.prepare (rate, block);
        fresh.run (0.1, 0.1f);
        const int before = fresh.processor.activeSet();

        fresh.set (c.id, c.value);
        // Exactly one block, enough to start a fade but far too short to finish it.
        fresh.run ((double) block / rate, 0.1f);

        if (c.crossfades)
        {
            EXPECT_NE (fresh.processor.activeSet(), before) << c.id;
            EXPECT_NEAR (fresh.processor.crossfadePosition(), engineSamplesPerBlock / crossfadeSamples, 1e-4) << c.id;
        }
        else
        {
            EXPECT_EQ (fresh.processor.activeSet(), before) << c.id;
            // A position of 1 means that no fade is running.
            EXPECT_EQ (fresh.processor.crossfadePosition(), 1.0f) << c.id;
        }
    }
}

TEST_F (PreampFixture, ASecondChangeEarlyInACrossfadeReloadsTheIncomingSet)
{
    h.run (0.1, 0.1f);
    h.set ("model", 3.0f);
    h.run ((double) block / rate, 0.1f);
    const int incoming = h.processor.activeSet();
    // One block in, the position is about 0.18, so the set being loaded is still the quieter one
    // and can be replaced.
    EXPECT_LT (h.processor.crossfadePosition(), 0.5f);

    // Early: the set still fading in is reloaded with the newest circuit; the other keeps playing.
    h.set ("model", 2.0f);
    h.run ((double) block / rate, 0.1f);
    EXPECT_EQ (h.processor.activeSet(), incoming);
    EXPECT_EQ (h.processor.engine (incoming, 0).config().law, 2);
    // The outgoing set must keep the circuit it had before both changes.
    EXPECT_EQ (h.processor.engine (1 - incoming, 0).config().law, 1);

    // Past halfway the incoming set is the louder one: the next change loads the other set.
    h.run (4.0 * block / rate, 0.1f);
    // Four blocks add 4 * 0.178 = 0.71, which passes halfway wherever the reload left the
    // position.
    EXPECT_GE (h.processor.crossfadePosition(), 0.5f);
    h.set ("model", 0.0f);
    h.run ((double) block / rate, 0.1f);
    EXPECT_EQ (h.processor.activeSet(), 1 - incoming);
    EXPECT_EQ (h.processor.engine (1 - incoming, 0).config().law, 0);

    // The new set's effective gain is its own from the first sample.
    EXPECT_FLOAT_EQ (h.processor.meterEff.load(), 0.0f);
}

TEST_F (PreampFixture, CrossfadeMovesLinearlyFromTheOldSetToTheNew)
{
    // Precision at two gains: the sets differ by a known factor, so the output ramps between them.
    h.set ("model", 0.0f);
    // With Match on, the 20 dB of gain would be compensated and the level check at the end could
    // not see it.
    h.set ("autogain", 0.0f);
    h.prepare (rate, block);
    h.run (0.1, 0.1f);

    h.set ("unit", 2.0f);      // the circuit switch that starts the fade
    h.set ("gain", 20.0f);     // the incoming set glides to +20 dB from its own start
    auto out = h.run (0.05, 0.1f);
    EXPECT_EQ (h.processor.crossfadePosition(), 1.0f) << "30 ms is over within 50 ms";
    // The input sits at -23 dB RMS, so the tail must be above about -4 dB, within 1 dB of the full
    // 20 dB step.
    EXPECT_GT (tailDb (out, 0.2), 20.0 * std::log10 (0.1 / std::sqrt (2.0)) + 19.0);
}

TEST_F (PreampFixture, PadKeepsTheLevelWhileTheEngineSeesLess)
{
    h.run (0.5, 0.05f);
    // Measured on a second run, so the start-up and the first movement of Match are not part of
    // the reference.
    const double before = tailDb (h.run (0.5, 0.05f));

    h.set ("pad", 1.0f);
    const auto padded = h.run (0.5, 0.05f);
    EXPECT_NEAR (tailDb (padded), before, 0.2);
    // The 0.05 peak reads as 0.005 here, so the pad takes off 20 dB ahead of the meter, while the
    // output level checked above stays put.
    EXPECT_NEAR (h.processor.meterIn.load(), 20.0f * std::log10 (0.005f), 0.2f) << "the input meter reads after the pad";
}

TEST_F (PreampFixture, MatchResidualMovesAtSixDbPerSecondWithinNineAndHoldsInSilence)
{
    // Mic level into a hot Class A: the stages clip hard, the level drops, Match brings it back.
    h.set ("source", 0.0f);
    h.set ("gain", 80.0f);
    h.prepare (rate, block);

    double previous = 0.0;

    // At 6 dB per second the 9 dB limit takes at least 1.5 s to reach, so four seconds leave time
    // to arrive and stay there.
    for (int second = 0; second < 4; ++second)
    {
        h.run (1.0, 0.9f);
        const double residual = h.processor.matchResidual();
        // The tiny slack covers rounding that builds up over many small steps.
        EXPECT_LE (std::abs (residual - previous), 6.0 + 1e-9) << second;
        EXPECT_LE (std::abs (residual), 9.0) << second;
        previous = residual;
    }

    EXPECT_NEAR (previous, 9.0, 1e-9) << "the clipped level calls for more than the range allows";

    h.run (1.0, 0.0f);
    // Exact equality: in silence the residual is frozen, neither decaying nor drifting.
    EXPECT_EQ (h.processor.matchResidual(), previous) << "silence says nothing about level";

    h.set ("autogain", 0.0f);
    h.run ((double) block / rate, 0.0f);
    // Switching Match off clears the residual within one block instead of gliding at the usual
    // rate.
    EXPECT_EQ (h.processor.matchResidual(), 0.0);
    EXPECT_EQ (h.processor.meterAutogain.load(), 0.0f);
}

TEST_F (PreampFixture, CleanPathWithDeltaIsSilentAndMatchHolds)
{
    h.set ("gain", 15.0f);
    h.run (1.0, 0.3f);

    h.set ("coloron", 0.0f);
    h.set ("delta", 1.0f);
    h.run (0.1, 0.3f);   // past both 30 ms ramps
    // Taken only after the ramps, because the residual may still move while the coloured signal
    // fades out.
    const double residual = h.processor.matchResidual();
    const auto out = h.run (0.5, 0.3f);

    // Delta subtracts the clean gain path, so with colour off the two cancel and almost nothing is
    // left.
    EXPECT_LT (tailDb (out, 1.0), -100.0);
    EXPECT_EQ (h.processor.matchResidual(), residual);
}

TEST (PreampDelta, LeavesWhatTheCircuitAddsToTheCleanGain)
{
    // Quiet and clean, the circuit adds little; driven hard, what it adds is as loud as the rest.
    struct Case { float source, gain, amplitude; double deltaBelowFullAtLeast, deltaBelowFullAtMost; };
    const std::vector<Case> cases {
        { 1.0f, 0.0f, 0.01f, 25.0, 200.0 },
        { 0.0f, 75.0f, 0.5f, -20.0, 20.0 },
    };

    for (const auto& c : cases)
    {
        // Builds a new harness for each measurement, so both runs start from the same state and
        // differ only in the delta switch.
        const auto level = [&c] (bool delta)
        {
            PreampHarness h;
            h.set ("source", c.source);
            h.set ("gain", c.gain);
            h.set ("delta", delta ? 1.0f : 0.0f);
            h.prepare (rate, block);
            return tailDb (h.run (0.5, c.amplitude));
        };

        // Positive when delta is quieter than the full signal. The quiet case must be at least 25
        // dB down, while the driven one may land up to 20 dB either side.
        const double below = level (false) - level (true);
        EXPECT_GE (below, c.deltaBelowFullAtLeast) << c.gain;
        EXPECT_LE (below, c.deltaBelowFullAtMost) << c.gain;
    }
}

TEST_F (PreampFixture, PowerOffFadesToTheRawInput)
{
    h.set ("gain", 20.0f);
    h.set ("autogain", 0.0f);
    h.run (0.2, 0.1f);

    h.set ("power", 0.0f);
    // Starts at the harness position, so the sine carries on from the previous run without a jump
    // in phase.
    auto in = makeSine (2, 4800, 1000.0, 0.1f, rate, h.position);
    // Processing works in place, so the untouched input is kept for comparison.
    auto out = copyOf (in);
    h.process (out);

    // 1440 samples are 30 ms at 48 kHz, the length of the fade. From there on the output equals
    // the input at the same index, bit for bit and without added delay.
    for (int i = 1440; i < 4800; ++i)
        ASSERT_EQ (out.getSample (0, i), in.getSample (0, i)) << i;

    EXPECT_EQ (h.processor.meterFlux.load(), 0.0f);
    EXPECT_EQ (h.processor.meterStress.load(), 0.0f);
    EXPECT_EQ (h.processor.meterAutogain.load(), 0.0f);
}

TEST (PreampRates, OversamplesBelow88kAndReportsItsLatency)
{
    struct Case { double rate; int factor; bool latency; };

    // Latency is expected only where oversampling runs: the 96 kHz case uses factor 1 and must
    // report none.
    for (const auto& c : { Case { 44100.0, 2, true }, Case { 48000.0, 2, true }, Case { 96000.0, 1, false } })
    {
        PreampHarness h;
        h.prepare (c.rate, 512);
        EXPECT_EQ (h.processor.getOversamplingFactor(), c.factor) << c.rate;
        EXPECT_EQ (h.processor.getLatencySamples() > 0, c.latency) << c.rate;
    }
}

TEST (PreampFlux, MeterRestsAtZeroInSilenceAndRisesWithSignal)
{
    for (int channels : { 1, 2 })
    {
        for (int law : { 1, 2, 3 })
        {
            PreampHarness h;
            h.set ("model", (float) law);
            h.prepare (rate, block, channels);

            h.run (0.1, 0.0f, 1000.0, channels);
            // Guards against a circuit whose resting state would show as flux; mono is run as
            // well, so the reading cannot depend on a second channel.
            EXPECT_LT (h.processor.meterFlux.load(), 0.001f) << "law " << law << ", " << channels << " channels";

            h.set ("gain", 20.0f);
            h.set ("iron", 2.0f);
            // A loud 100 Hz tone with raised gain and iron gives the meter a clear signal to leave
            // its resting value.
            h.run (0.3, 0.5f, 100.0, channels);
            EXPECT_GT (h.processor.meterFlux.load(), 0.001f) << "law " << law << ", " << channels << " channels";
        }
    }
}
} // namespace jx::test
