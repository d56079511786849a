/*
 * Drives the complete processor through a host harness, with parameters set by id and sine blocks
 * as input. A typical test builds a fresh TapeHarness, sets parameters, prepares, runs audio and
 * measures a late stretch of the result, past the latency and the start-up. The processor keeps
 * its state between runs, which the level-matching and power tests use to follow a change over
 * time.
 */
#include "plugins/tape/processor/TapeProcessor.h"
#include "tests/support/ProcessorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace jx::tape;

namespace jx::test
{
namespace
{
struct TapeHarness
{
    // Member order matters: JUCE is initialised first and torn down last, and the host refers to
    // the processor declared before it.
    juce::ScopedJuceInitialiser_GUI framework;
    TapeProcessor processor;
    ProcessorHarness host { processor };

    void set (const juce::String& id, float value) { host.set (id, value); }
    // A failed ASSERT_TRUE leaves only this helper, so the calling test carries on.
    void prepare (double rate = 48000.0, int block = 512, int channels = 2) { ASSERT_TRUE (host.prepare (rate, block, channels)); }

    // The block's length and pitch follow host.rate, so prepare comes before run.
    juce::AudioBuffer<float> run (double seconds, float amplitude, double hz = 1000.0, int channels = 2)
    {
        auto buffer = makeSine (channels, (int) (seconds * host.rate), hz, amplitude, host.rate);
        host.process (buffer);
        return buffer;
    }
};

// This is an RMS level, so a full-scale sine reads about -3 dB. Tests that compare it with an
// amplitude divide that by the square root of 2 first.
double levelDb (const juce::AudioBuffer<float>& b, int from, int count, int channel = 0)
{
    return rmsDb (b.getReadPointer (channel, from), count);
}

TEST (TapeProcessor, FreshInstanceIsTheCalibratedMachine)
{
    TapeHarness tape;
    const auto law = tape.processor.readLaw();
    EXPECT_EQ (law.speedIndex, 2);
    EXPECT_EQ (nominalIps (law.speedIndex), 15.0);
    EXPECT_EQ (law.stockIndex, 0);
    EXPECT_FALSE (law.portable);
    EXPECT_TRUE (law.highQuality);
    EXPECT_EQ (law.calibrationFlux, 320.0f);
    EXPECT_FLOAT_EQ (law.flutter, 0.12f);
    EXPECT_FLOAT_EQ (law.noise, 0.15f);
    EXPECT_TRUE (law.transport);
    EXPECT_TRUE (law.recordReplay);
    EXPECT_EQ (law.unit, 1);

    const auto* draw = tape.host.parameter ("draw");
    // The middle of the normalised range checks the curve of the mapping, which its end points
    // would not show.
    EXPECT_NEAR (draw->convertFrom0to1 (0.5f), 1.0f, 1.0e-6f);
    EXPECT_NEAR (tape.host.parameter ("cal")->convertFrom0to1 (0.5f), 1.732f, 1.0e-4f);
}

TEST (TapeProcessor, UnroundedChoicesReadAsTheNearestIndex)
{
    TapeHarness tape;
    struct Case { float stored; int index; };
    // 2.6 tells rounding from truncation, which would give 2, and -0.4 must come out as 0, not as
    // a negative index.
    for (const auto& c : { Case { 3.4f, 3 }, Case { 2.6f, 3 }, Case { 1.4f, 1 }, Case { -0.4f, 0 } })
    {
        // A host may write any float into the raw value.
        tape.processor.getParameterTree().getRawParameterValue ("speed")->store (c.stored);
        EXPECT_EQ (tape.processor.readLaw().speedIndex, c.index) << c.stored;
    }
}

TEST (TapeProcessor, LatencyIsTheHeadDistancePlusTheRecordPath)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        TapeHarness tape;
        tape.prepare (rate);
        const auto& machine = tape.processor.machine();
        EXPECT_EQ (machine.nominalDistance(), (int) std::lround (0.025 * rate));
        EXPECT_GE (machine.recordStageDelay(), 7);
        // At 96 kHz the distance is 2400 samples, so with a record stage of at least 7 the host is
        // told 2408 or more.
        EXPECT_EQ (tape.processor.getLatencySamples(), machine.nominalDistance() + 1 + machine.recordStageDelay());
    }
}

TEST (TapeProcessor, MixZeroIsTheTrimmedInputExactlyOneLatencyLate)
{
    TapeHarness tape;
    tape.set ("mix", 0.0f);
    tape.set ("input", 6.0f);
    tape.set ("output", -3.0f);
    tape.prepare (48000.0, 256);
    const int latency = tape.processor.getLatencySamples();
    const auto input = makeSine (2, 9600, 700.0, 0.2f, 48000.0);
    auto output = input;
    tape.host.process (output);
    // The two trims add up to +3 dB, a factor of about 1.41. They still apply at mix zero, and as
    // they were set before prepare, the gain must be final from the first delayed sample on.
    const double gain = std::pow (10.0, 6.0 / 20.0) * std::pow (10.0, -3.0 / 20.0);
    for (int i = 0; i < 9600; ++i)
    {
        const double expected = i >= latency ? gain * input.getSample (0, i - latency) : 0.0;
        ASSERT_NEAR (output.getSample (0, i), expected, 2.0e-6) << i;
    }
}

TEST (TapeProcessor, DeltaNullsAndMixDoesNotComb)
{
    // At a quiet level the tape is close to linear: the aligned dry signal cancels most of it,
    // and a 50 % mix never falls below both of its ends (a misaligned dry would notch).
    const auto measure = [] (float mix, bool delta, double hz)
    {
        TapeHarness tape;
        tape.set ("noise", 0.0f);
        tape.set ("flutter", 0.0f);
        tape.set ("mix", mix);
        tape.set ("delta", delta ? 1.0f : 0.0f);
        tape.prepare();
        const auto out = tape.run (0.5, 0.05f, hz);
        // Subtracting the input's RMS level turns the result into a gain, so 0 dB means unchanged.
        // The window is the second half of the 24000 samples.
        return levelDb (out, 12000, 12000) - 20.0 * std::log10 (0.05 / std::sqrt (2.0));
    };
    EXPECT_LT (measure (100.0f, true, 1000.0), -20.0);
    // At mix zero, delta subtracts the dry signal from itself, so hardly anything but rounding may
    // remain.
    EXPECT_LT (measure (0.0f, true, 1000.0), -90.0);
    for (double hz : { 150.0, 1000.0, 3000.0, 7000.0, 12000.0 })
    {
        const double wet = measure (100.0f, false, hz), dry = measure (0.0f, false, hz);
        // At 12 kHz a period is four samples, so a dry path two samples off would cancel the wet
        // one and fall far below both ends.
        EXPECT_GT (measure (50.0f, false, hz), std::min (wet, dry) - 0.5) << hz;
    }
}

TEST (TapeProcessor, MatchBypassTakesTheTrimOutAndThenMovesSlowly)
{
    TapeHarness tape;
    tape.set ("noise", 0.0f);
    tape.set ("autogain", 1.0f);
    tape.set ("input", 9.0f);
    tape.prepare();
    // For an amplitude of 0.1 this is about -23 dB.
    const double inputDb = 20.0 * std::log10 (0.1 / std::sqrt (2.0));

    // Right away the +9 dB trim is divided out again: the level is what the tape makes of the
    // hotter signal, nowhere near +9 dB.
    auto first = tape.run (0.5, 0.1f);
    EXPECT_NEAR (levelDb (first, 12000, 12000), inputDb, 3.0);

    // The residual moves at most 6 dB per second and stays within 18 dB.
    double previous = tape.processor.matchResidualDb();
    // The forty steps last 4 s. At 6 dB per second the residual could travel 24 dB in that time,
    // so the 18 dB limit is within reach. Each step of 0.1 s may move it by 0.6 dB.
    for (int step = 0; step < 40; ++step)
    {
        tape.run (0.1, 0.1f);
        const double now = tape.processor.matchResidualDb();
        EXPECT_LE (std::abs (now - previous), 0.6 + 1.0e-9);
        EXPECT_LE (std::abs (now), 18.0);
        previous = now;
    }
    auto settled = tape.run (1.0, 0.1f);
    EXPECT_NEAR (levelDb (settled, 24000, 24000), inputDb, 1.0);

    // A law change re-anchors: residual 0 dB and no learning for 50 ms plus the latency.
    tape.set ("bias", 0.3f);
    // This run lasts about 10.7 ms, well inside the 50 ms hold, so the hold counter must still be
    // above zero.
    tape.run (512.0 / 48000.0, 0.1f);
    EXPECT_EQ (tape.processor.matchResidualDb(), 0.0);
    EXPECT_GT (tape.processor.matchHoldSamples(), 0);
}

TEST (TapeProcessor, MatchDoesNotLearnWhileTheTapeIsStopped)
{
    TapeHarness tape;
    tape.set ("autogain", 1.0f);
    tape.set ("transport", 0.0f);
    tape.prepare();
    // Two seconds would allow 12 dB of movement, so a residual of exactly 0 shows that learning
    // was off. Otherwise the fading output would look like a loss to make up.
    tape.run (2.0, 0.1f);
    EXPECT_EQ (tape.processor.matchResidualDb(), 0.0);
}

TEST (TapeProcessor, MonoBusRunsTheMachineInMono)
{
    TapeHarness tape;
    tape.set ("unit", 4.0f);
    tape.prepare (48000.0, 512, 1);
    const auto out = tape.run (0.5, 0.1f, 1000.0, 1);
    // The input is at about -23 dB, so this bound only rules out a silent or nearly silent mono
    // path.
    EXPECT_GT (levelDb (out, 12000, 12000), -40.0);
    for (int i = 0; i < out.getNumSamples(); ++i)
        ASSERT_TRUE (std::isfinite (out.getSample (0, i)));
}

TEST (TapeProcessor, SwitchingOnFadesIntoTheRunningTape)
{
    // Off, then on: the first samples are still the untouched input and the fade ends on the
    // delayed tape signal with no gap of silence in between.
    TapeHarness tape;
    tape.set ("noise", 0.0f);
    tape.prepare (48000.0, 64);
    tape.run (0.5, 0.3f);
    tape.set ("power", 0.0f);
    // The 0.2 s must be long enough for the switch-off to finish, as standby is checked right
    // after.
    tape.run (0.2, 0.3f);
    EXPECT_TRUE (tape.processor.isInStandby());
    tape.set ("power", 1.0f);
    const auto back = tape.run (0.1, 0.3f, 1000.0);
    double quietest = 1.0;
    // 48 samples are one full period of 1 kHz, so each window holds a peak and a zero crossing
    // cannot pass for a gap.
    for (int start = 0; start + 48 <= back.getNumSamples(); start += 48)
        quietest = std::min (quietest, (double) back.getMagnitude (0, start, 48));
    // The input peaks at 0.3, so the fade may dip to a third of that but no lower.
    EXPECT_GT (quietest, 0.1);
}
} // namespace
} // namespace jx::test
