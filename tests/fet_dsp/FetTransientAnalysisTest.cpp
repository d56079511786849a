/*
 * Feeds synthetic clicks, tones and ramps through FetTransientAnalysis and checks the resulting
 * hit count, snap, attack time and reduction scope. Harness cuts functions of the absolute sample
 * index into blocks, so a test writes its signals as formulas, runs them and reads the meters.
 * Input and output are indexed at the base rate but gain reduction at the oversampled rate, so an
 * onset at input sample n is matched by reduction sample n * factor.
 */
#include "plugins/fet/dsp/FetTransientAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using namespace jx::fet;

namespace
{
using jx::fet::FetTransientAnalysis;
using jx::fet::FetTransientMeters;

/** Drives the analysis the way the processor does: input samples, then oversampled scope
    samples, then the block's output. */
struct Harness
{
    double sampleRate = 48000.0;
    int factor = 2;
    int latency = 0;
    int blockSize = 64;
    FetTransientAnalysis analysis;
    FetTransientMeters meters;
    // Carries over between run calls, so a second run continues the same timeline: after 4800
    // samples of silence, clicksAt ({ 4800 }) fires on the first sample of the next run.
    long position = 0;   // base-rate samples run so far

    Harness (double sr, int oversampling, int latencySamples = 0)
        : sampleRate (sr), factor (oversampling), latency (latencySamples)
    {
        analysis.prepare (sr, sr * oversampling, latencySamples);
    }

    /** input(n) = |left input|; output(n) = left output; reduction(n) = gain reduction (dB) at
        oversampled index n counted from the start. */
    void run (long samples, const std::function<double (long)>& input, const std::function<double (long)>& output,
              const std::function<double (long)>& reduction = [] (long) { return 0.0; })
    {
        std::vector<float> block ((size_t) blockSize);
        for (long done = 0; done < samples; done += blockSize)
        {
            const int n = (int) std::min<long> (blockSize, samples - done);
            for (int m = 0; m < n; ++m)
                analysis.inputSample (m, input (position + m), meters);
            // The index passed to the analysis restarts with the block, while reduction takes the
            // absolute one: at position 64 with factor 2, the block covers oversampled samples 128
            // to 255.
            for (int i = 0; i < n * factor; ++i)
                analysis.scopeSample (i, reduction (position * factor + i), factor, meters);
            for (int m = 0; m < n; ++m)
                block[(size_t) m] = (float) output (position + m);
            analysis.outputBlock (block.data(), n, meters);
            position += n;
        }
    }
};

auto silence = [] (long) { return 0.0; };

std::function<double (long)> clicksAt (std::vector<long> starts, long length = 48)
{
    return [starts, length] (long n) {
        for (long s : starts)
            if (n >= s && n < s + length)
                return 1.0;
        return 0.0;
    };
}

TEST (FetTransientAnalysis, SteadySignalNeverTriggersButAClickDoes)
{
    Harness h (48000.0, 2);
    auto sine = [] (long n) { return std::abs (0.5 * std::sin (n * 2.0 * 3.14159265 * 220.0 / 48000.0)); };
    h.run (48000, sine, sine);
    const int afterOnset = h.meters.hitCount.load();
    // The onset out of silence may count as one hit, so the settled tone is compared with this
    // count and not with zero.
    EXPECT_LE (afterOnset, 1);
    h.run (96000, sine, sine);
    EXPECT_EQ (h.meters.hitCount.load(), afterOnset) << "a settled tone is no transient";

    Harness quiet (48000.0, 2);
    quiet.run (4800, silence, silence);
    quiet.run (4800, clicksAt ({ 4800 }), silence);
    EXPECT_EQ (quiet.meters.hitCount.load(), 1);
}

TEST (FetTransientAnalysis, HoldIgnoresASecondClickWithinSixtyMilliseconds)
{
    struct Case { long gapMs; int hits; };
    for (const auto& c : { Case { 30, 1 }, Case { 70, 2 } })
    {
        Harness h (48000.0, 2);
        const long first = 4800;
        // At 48 samples per millisecond the second click starts at 4800 + 1440 = 6240 or 4800 +
        // 3360 = 8160.
        const auto click = clicksAt ({ first, first + c.gapMs * 48 });
        h.run (48000, click, click);
        EXPECT_EQ (h.meters.hitCount.load(), c.hits) << c.gapMs;
    }
}

TEST (FetTransientAnalysis, SnapComparesAttackWithBodyAfterTheLatency)
{
    struct Case { double earlyGain, bodyGain; int latency; double expected; };
    // Expected values are power ratios in dB: a body gain of 0.5 has power 0.25, and 10 * log10
    // (0.98 / 0.25) is about 5.93. Unclamped, the third case would be near -12 dB and the fourth
    // near 80 dB, so they must land on the limits.
    const Case cases[] = {
        { 1.0, 0.5, 0, 10.0 * std::log10 (48.0 / 49.0 / 0.25) },    // attack passes, body compressed
        { 1.0, 0.5, 37, 10.0 * std::log10 (48.0 / 49.0 / 0.25) },   // same audio, found after the latency
        { 0.25, 1.0, 0, -6.0 },                                      // attack clamped: floor of the range
        { 1.0, 1.0e-4, 0, 30.0 },                                    // ceiling of the range
    };
    for (const auto& c : cases)
    {
        Harness h (48000.0, 2, c.latency);
        const long start = 4800;
        auto input = [start] (long n) { return n >= start && n < start + 2400 ? 1.0 : 0.0; };
        auto output = [&c, start] (long n) {
            // Counts from the delayed onset: with latency 37 the output starts at 4837, and its
            // first 48 samples (1 ms) use earlyGain.
            const long k = n - start - c.latency;
            if (k < 0 || k >= 2400)
                return 0.0;
            return k < 48 ? c.earlyGain : c.bodyGain;
        };
        h.run (24000, input, output);
        EXPECT_EQ (h.meters.hitCount.load(), 1);
        EXPECT_NEAR (h.meters.meterSnap.load(), c.expected, 0.05) << c.earlyGain << " " << c.latency;
    }
}

TEST (FetTransientAnalysis, CaptureLengthPreTriggerAndBinsAt96k)
{
    // Factor 2 gives 96 samples per millisecond, so the capture of 1152 samples is 12 ms and the
    // pre-trigger of 144 is 1.5 ms.
    Harness h (48000.0, 2);
    EXPECT_EQ (h.analysis.captureBuffer().size(), 1152u);
    EXPECT_EQ (h.analysis.preTriggerSamples(), 144);

    const long start = 4800;
    // Gain reduction steps to 10 dB 96 oversampled samples (1 ms) after the trigger.
    auto reduction = [start] (long i) { return i >= start * 2 + 96 ? 10.0 : 0.0; };
    h.run (9600, clicksAt ({ start }), silence, reduction);

    EXPECT_EQ (h.meters.scopeSequence.load(), 1);
    EXPECT_FLOAT_EQ (h.meters.attackSpanMs.load(), 12.0f);
    EXPECT_NEAR (h.meters.attackMs, 1.0f, 1.0e-4f);
    // 8 samples per bin: the pre-trigger fills bins 0..17, the step lands in bin (144 + 96) / 8 = 30.
    for (int b = 0; b < 144; ++b)
        EXPECT_EQ (h.meters.attackScope[(size_t) b], b >= 30 ? 10.0f : 0.0f) << b;
}

TEST (FetTransientAnalysis, SmallRiseReportsNoAttackTime)
{
    // A rise of exactly 0.5 dB must still count as too small; 3.5 and 3.0 are exact in binary, so
    // rounding cannot tip the comparison.
    for (double rise : { 0.5, 0.4 })
    {
        Harness h (48000.0, 2);
        const long start = 4800;
        auto reduction = [start, rise] (long i) { return i >= start * 2 ? 3.0 + rise : 3.0; };
        h.run (9600, clicksAt ({ start }), silence, reduction);
        // Proves that a capture finished, so the -1 below is a result and not a value left from
        // before the hit.
        ASSERT_EQ (h.meters.scopeSequence.load(), 1);
        EXPECT_EQ (h.meters.attackMs, -1.0f) << rise;
    }
}

TEST (FetTransientAnalysis, PreTriggerHistoryHoldsEverySupportedRate)
{
    // Without oversampling at the highest rates the pre-trigger is longer than 512 samples.
    for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 352800.0, 384000.0 })
    {
        // The truncated pre-trigger ranges from 132 samples at 44.1 kHz (132.3 with factor 2) to
        // 576 at 384 kHz with factor 1.
        const int factor = rate < 88200.0 ? 2 : 1;
        Harness h (rate, factor);
        const int preTrigger = h.analysis.preTriggerSamples();
        EXPECT_EQ (preTrigger, (int) (rate * factor * 0.0015));
        EXPECT_GE (h.analysis.historyLength(), preTrigger);

        const long start = (long) (rate * 0.05);
        // Each reduction sample equals its own index, so the captured values reveal which samples
        // were copied and in what order.
        auto ramp = [] (long i) { return (double) i; };   // exact in float at these lengths
        h.run (start + 64, clicksAt ({ start }, (long) (rate * 0.001)), silence, ramp);
        ASSERT_EQ (h.meters.hitCount.load(), 1);

        // The capture holds the sample at the trigger at preTrigger, preceded by exactly the
        // preTrigger samples up to and including it.
        const auto& capture = h.analysis.captureBuffer();
        const float atTrigger = capture[(size_t) preTrigger];
        EXPECT_GE (atTrigger, (float) (start * factor));
        EXPECT_LE (atTrigger, (float) ((start + 4) * factor));
        // At j = preTrigger - 1 the expected difference is 0: the trigger sample appears twice, as
        // the last history entry and again at index preTrigger.
        for (int j = 0; j < preTrigger; ++j)
            ASSERT_EQ (capture[(size_t) j], atTrigger - (float) (preTrigger - 1 - j)) << rate << " j " << j;
    }
}

TEST (FetTransientAnalysis, TriggerRightAfterPrepareReadsOnlyRecordedHistory)
{
    Harness h (48000.0, 2);
    // With the click on sample 0, the history holds one recorded value, the 2.0 at the trigger
    // itself. It belongs in the last pre-trigger slot, and the slots before it must read zero.
    h.run (64, clicksAt ({ 0 }), silence, [] (long) { return 2.0; });
    const auto& capture = h.analysis.captureBuffer();
    const int preTrigger = h.analysis.preTriggerSamples();
    for (int j = 0; j < preTrigger - 1; ++j)
        ASSERT_EQ (capture[(size_t) j], 0.0f) << j;
    EXPECT_EQ (capture[(size_t) preTrigger - 1], 2.0f);
}

TEST (FetTransientAnalysis, GarbageLevelsKeepMetersFinite)
{
    Harness h (48000.0, 2);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 1.0e300 is finite as a double, but its square overflows to infinity, so a level can break
    // even on samples that are neither NaN nor infinite.
    auto wild = [nan] (long n) {
        if (n % 7 == 0)
            return nan;
        if (n % 11 == 0)
            return std::numeric_limits<double>::infinity();
        return n % 5000 < 48 ? 1.0e300 : 0.0;
    };
    h.run (48000, wild, wild, wild);
    EXPECT_TRUE (std::isfinite (h.meters.meterSnap.load()));
    EXPECT_GE (h.meters.meterSnap.load(), -6.0f);
    EXPECT_LE (h.meters.meterSnap.load(), 30.0f);
    EXPECT_TRUE (std::isfinite (h.meters.attackMs));
    for (float v : h.meters.attackScope)
        EXPECT_TRUE (std::isfinite (v));
}
} // namespace
