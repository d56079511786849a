/*
 * Compares the shell's half-band oversampler with the framework's own by sending one stereo block
 * up and straight back down per iteration. Both start from the same test block and share one
 * real-time counter, so their results can be set side by side.
 */
#include "shell/processor/Oversampler.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

juce::AudioBuffer<float> testBlock()
{
    juce::AudioBuffer<float> block (2, blockSize);
    // The fixed seed gives every run the same noise.
    juce::Random random (1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            block.setSample (ch, i, 0.3f * (float) std::sin (0.05 * i + ch) + 0.1f * (random.nextFloat() - 0.5f));
    return block;
}

void report (benchmark::State& state)
{
    // The counter is seconds of audio divided by measured time: 1000 iterations cover 1000 * 512 /
    // 48000, about 10.7 seconds of audio, and if they took 0.1 seconds it would read about 107.
    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * blockSize / rate,
                                                     benchmark::Counter::kIsRate);
}

// One stereo block up and down through the shell's half-band FIR; arg 0 = exponent, arg 1 = path
// (0 baseline, 1 AVX2).
void halfBandUpDown (benchmark::State& state)
{
    const auto path = state.range (1) == 0 ? jx::SimdPath::baseline : jx::SimdPath::avx2;
    // Checked before anything is prepared, so a processor without AVX2 reports a skipped run.
    if (! jx::runsSimdPath (path))
    {
        state.SkipWithError ("this processor doesn't run the path");
        return;
    }

    jx::Oversampler oversampler;
    oversampler.prepare (2, (int) state.range (0), jx::OversamplingFilter::halfBandFir, blockSize);
    oversampler.setSimdPath (path);
    auto block = testBlock();

    for (auto _ : state)
    {
        juce::dsp::AudioBlock<float> audio (block);
        benchmark::DoNotOptimize (oversampler.up (audio).getChannelPointer (0));
        oversampler.down (audio);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
    report (state);
}

// The framework's own oversampler with the same filters, for comparison; arg 0 = exponent.
void frameworkUpDown (benchmark::State& state)
{
    using Framework = juce::dsp::Oversampling<float>;
    // The second argument is a power of two: exponent 1 runs at twice the rate and 2 at four
    // times.
    Framework framework (2, (size_t) state.range (0), Framework::filterHalfBandFIREquiripple, true, false);
    framework.initProcessing (blockSize);
    auto block = testBlock();

    for (auto _ : state)
    {
        // The AudioBlock only refers to the buffer's samples, so processSamplesDown writes its
        // result back into block and the next iteration starts from that output.
        juce::dsp::AudioBlock<float> audio (block);
        benchmark::DoNotOptimize (framework.processSamplesUp (audio).getChannelPointer (0));
        framework.processSamplesDown (audio);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
    report (state);
}

BENCHMARK (halfBandUpDown)->ArgsProduct ({ { 1, 2 }, { 0, 1 } })->ArgNames ({ "exponent", "avx2" })->Unit (benchmark::kMicrosecond);
BENCHMARK (frameworkUpDown)->Arg (1)->Arg (2)->ArgName ("exponent")->Unit (benchmark::kMicrosecond);
} // namespace
