#pragma once

#include "bench/support/DspBench.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace jx::bench
{
/** 48 kHz stereo in 512-sample blocks of a two-tone signal (64 blocks, then round again), with
    denormals flushed as on the audio thread; run (left, right, block index) once a block. */
template <typename Run>
void runTwoToneBlocks (benchmark::State& state, Run&& run)
{
    constexpr int sourceBlocks = 64;
    flushDenormals();
    const auto source = twoToneSignal<float> (hostBlock * sourceBlocks, hostRate, 0.5, 0.2);
    std::vector<float> left (hostBlock), right (hostBlock);
    long block = 0;
    for (auto _ : state)
    {
        const auto* in = source.data() + (size_t) (block % sourceBlocks) * hostBlock;
        std::copy (in, in + hostBlock, left.data());
        std::copy (in, in + hostBlock, right.data());
        run (left.data(), right.data(), block);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        ++block;
    }
    reportRealTimeFactor (state);
}
} // namespace jx::bench
