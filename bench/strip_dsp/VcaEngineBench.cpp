/*
 * Times the VCA compressor engine on its own. Each iteration derives the controls from the
 * scenario and the block number, configures the engine, and processes a fresh copy of the next
 * source block in place, so output never returns as input.
 */
#include "bench/support/DspBench.h"
#include "plugins/strip/dsp/VcaEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

using namespace jx::strip;

namespace
{
// 64 blocks of 512 samples are 32768 samples, about 0.68 s before the signal repeats.
constexpr int sourceBlocks = 64;

enum Scenario
{
    consoleBus,     // feedback detector, "Modern IC" cell, auto release
    rmsPunch,       // feed-forward detector, "Early Can" cell, side-chain high-pass
    gliding,        // law and cell switched every 40 ms: both glides running most of the time
};

CompSlotControls controlsFor (Scenario scenario, long block)
{
    CompSlotControls c;
    c.model = 3;
    c.vcathresh = -24.0f;
    c.unit = 3;
    c.pair = 0.4f;
    if (scenario == rmsPunch)
    {
        c.vcamodel = 1;
        c.vcacell = 0;
        c.vcaschpf = 2;
        c.vcaratio = 3.0f;
    }
    if (scenario == gliding)
    {
        // Integer division holds each value for several blocks: vcamodel flips every 4 (about 43
        // ms), vcacell every 6 (64 ms). They change at different blocks, except at multiples of
        // 12, where both flip together.
        c.vcamodel = (int) ((block / 4) % 2);
        c.vcacell = (int) ((block / 6) % 2);
    }
    return c;
}

// As the slot runs it, 48 kHz stereo in 512-sample blocks, denormals flushed.
void vcaEngine (benchmark::State& state)
{
#if defined(__SSE__) || defined(_M_X64)
    // Sets flush-to-zero and denormals-are-zero and leaves the other control bits alone.
    _mm_setcsr (_mm_getcsr() | 0x8040);
#endif
    const auto scenario = (Scenario) state.range (0);
    auto engine = std::make_unique<VcaEngine>();
    engine->prepare (jx::bench::hostRate, jx::bench::hostBlock, 2);

    const auto source = jx::bench::twoToneSignal<float> (jx::bench::hostBlock * sourceBlocks, jx::bench::hostRate, 0.5, 0.2);
    std::vector<float> left (jx::bench::hostBlock), right (jx::bench::hostBlock);
    long block = 0;
    for (auto _ : state)
    {
        engine->configure (controlsFor (scenario, block));
        const auto* in = source.data() + (size_t) (block % sourceBlocks) * jx::bench::hostBlock;
        std::copy (in, in + jx::bench::hostBlock, left.data());
        std::copy (in, in + jx::bench::hostBlock, right.data());
        float* channels[] = { left.data(), right.data() };
        engine->process (channels, 2, jx::bench::hostBlock);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        ++block;
    }
    // A block lasts 10.67 ms, so an iteration of 10.67 µs reports a factor of 1000.
    jx::bench::reportRealTimeFactor (state);
}
} // namespace

BENCHMARK (vcaEngine)->Arg (consoleBus)->Arg (rmsPunch)->Arg (gliding)->ArgName ("scenario");
