/*
 * Times the tape machine in pieces and as a whole. The record stage, the replay heads and the full
 * machine each run one 512-sample block per iteration, sample by sample, keep their state from one
 * iteration to the next and report a real-time factor. The splice search and the transfer sweep
 * time a single call instead.
 */
#include "plugins/tape/dsp/MagneticStage.h"
#include "plugins/tape/dsp/ReplayHead.h"
#include "plugins/tape/dsp/TapeMachine.h"
#include "plugins/tape/dsp/TapeTransferSweep.h"

#include "bench/support/DspBench.h"

using namespace jx::tape;

namespace
{
using namespace jx::bench;

// Peaks stay within 0.5. Callers repeat one block, and 110 Hz makes about 1.17 cycles in 512
// samples, so the signal jumps at every repeat.
std::vector<float> testSignal (int samples)
{
    return twoToneSignal<float> (samples, hostRate, 0.4, 0.1);
}

// The record stage, both channels side by side; arg 0 = quality (1 HQ).
void recordStagePair (benchmark::State& state)
{
    MagneticStage left, right;
    left.design (hostRate);
    right.design (hostRate);
    const int factor = oversamplingFactor (hostRate, state.range (0) != 0);
    const int subSteps = left.subStepsFor (factor);
    // One bias value for each sub-step of one host sample, used again for every sample; a factor
    // of 4 with 2 sub-steps would need 8.
    std::vector<double> bias ((size_t) (factor * subSteps));
    // A sine with a period of 8 entries: entry 2 is 0.2, entry 6 is -0.2.
    for (size_t i = 0; i < bias.size(); ++i)
        bias[i] = 0.2 * std::sin (2.0 * std::numbers::pi * (double) i / 8.0);
    const auto input = testSignal (hostBlock);

    for (auto _ : state)
    {
        double sum = 0.0;
        for (const float x : input)
        {
            // The right channel is the left inverted, so the two stages never just repeat each
            // other's work on the same signal.
            double l = x, r = -x;
            MagneticStage::processPair (left, right, l, r, bias.data(), factor, subSteps, tapeStock (0), 0.2, 0.0, 0.0);
            sum += l + r;
        }
        // Using the sum keeps the compiler from dropping the loop.
        benchmark::DoNotOptimize (sum);
    }
    reportRealTimeFactor (state);
}

// Two replay heads (the heads are redesigned every 16 samples, as the machine does).
void replayHeads (benchmark::State& state)
{
    ReplayHead left, right;
    for (auto* head : { &left, &right })
        head->setSampleRate (hostRate);
    const auto input = testSignal (hostBlock);

    for (auto _ : state)
    {
        double sum = 0.0;
        for (int i = 0; i < hostBlock; ++i)
        {
            if (i % 16 == 0)
            {
                // The third value moves with i, from 16000 to 16496 over the block, so no two
                // configure calls in a row get the same numbers.
                left.configure (50.0, 1.2, 16000.0 + i, 1.0);
                right.configure (50.0, 1.2, 16100.0 + i, 1.0);
            }
            sum += left.process (input[(size_t) i], 1.1) + right.process (input[(size_t) i], 0.9);
        }
        benchmark::DoNotOptimize (sum);
    }
    reportRealTimeFactor (state);
}

// The whole machine, stereo; arg 0 = quality (1 HQ).
void tapeMachine (benchmark::State& state)
{
    TapeMachine machine;
    TapeLaw law;
    law.highQuality = state.range (0) != 0;
    law.noise = 0.15f;
    law.flutter = 0.12f;
    machine.setLaw (law);
    machine.prepare (hostRate);
    const auto input = testSignal (hostBlock);

    for (auto _ : state)
    {
        for (const float x : input)
        {
            // Copies, because processSample works on its arguments in place and the input must
            // survive for the next iteration.
            float l = x, r = x;
            machine.processSample (l, r, false);
            benchmark::DoNotOptimize (l);
        }
    }
    reportRealTimeFactor (state);
}

// The splice search alone: the spike one sample takes when the read head splices.
void findSpliceSpike (benchmark::State& state)
{
    TapeReadHead head;
    head.prepare (hostRate);
    const auto input = testSignal (hostBlock);
    // One second of signal is written first, the head advancing with each write, so the search has
    // recorded material to work on.
    for (int i = 0; i < 48000; ++i)
    {
        const float x = input[(size_t) (i % hostBlock)];
        head.write ({ x, x, x, x, 0.0f });
        head.advance (1.0, true);
    }
    // Nothing is written or advanced between iterations.
    for (auto _ : state)
        benchmark::DoNotOptimize (head.findSplice (3600.0));
}

// One sweep of the editor's transfer probe.
void transferProbeSweep (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (measureTapeTransfer ({}, {}));
}

BENCHMARK (recordStagePair)->Arg (0)->Arg (1)->ArgName ("hq")->Unit (benchmark::kMicrosecond);
BENCHMARK (replayHeads)->Unit (benchmark::kMicrosecond);
BENCHMARK (tapeMachine)->Arg (0)->Arg (1)->ArgName ("hq")->Unit (benchmark::kMicrosecond);
BENCHMARK (findSpliceSpike)->Unit (benchmark::kMicrosecond);
BENCHMARK (transferProbeSweep)->Unit (benchmark::kMillisecond);
} // namespace
