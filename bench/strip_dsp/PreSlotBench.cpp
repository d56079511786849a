#include "bench/support/DspBench.h"
#include "plugins/strip/dsp/PreSlot.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

using namespace jx::strip;

namespace
{
constexpr int sourceBlocks = 64;

PreSlotControls controlsFor (int law)
{
    PreSlotControls c;
    c.premodel = law;
    c.unit = 3;
    c.pair = 0.4f;
    return c;
}

/** 48 kHz stereo in 512-sample blocks of a two-tone signal; run (left, right, block) once a block. */
template <typename Run>
void runBlocks (benchmark::State& state, Run&& run)
{
    jx::bench::flushDenormals();
    const auto source = jx::bench::twoToneSignal<float> (jx::bench::hostBlock * sourceBlocks, jx::bench::hostRate, 0.5, 0.2);
    std::vector<float> left (jx::bench::hostBlock), right (jx::bench::hostBlock);
    long block = 0;
    for (auto _ : state)
    {
        const auto* in = source.data() + (size_t) (block % sourceBlocks) * jx::bench::hostBlock;
        std::copy (in, in + jx::bench::hostBlock, left.data());
        std::copy (in, in + jx::bench::hostBlock, right.data());
        run (left.data(), right.data(), block);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        ++block;
    }
    jx::bench::reportRealTimeFactor (state);
}

// The slot on one law at its default gain (argument: the law, 1 being the default).
void preSlot (benchmark::State& state)
{
    const auto controls = controlsFor ((int) state.range (0));
    auto slot = std::make_unique<PreSlot>();
    slot->setControls (controls);
    slot->prepare (jx::bench::hostRate, jx::bench::hostBlock, 2);
    runBlocks (state, [&] (float* left, float* right, long) {
        slot->setControls (controls);
        slot->process (left, right, jx::bench::hostBlock);
    });
}

// Always crossfading: the law flips every block, so both sets always run.
void preSlotCrossfading (benchmark::State& state)
{
    auto slot = std::make_unique<PreSlot>();
    slot->setControls (controlsFor (1));
    slot->prepare (jx::bench::hostRate, jx::bench::hostBlock, 2);
    runBlocks (state, [&] (float* left, float* right, long block) {
        slot->setControls (controlsFor (block % 2 == 0 ? 3 : 1));
        slot->process (left, right, jx::bench::hostBlock);
    });
}

// A left and a right engine of one law alone at twice the host rate, on the same signal
// without the oversampler: what the slot adds (oversampler included) is measured against it.
void preampEnginesAlone (benchmark::State& state)
{
    jx::pre::PreampConfig config;
    config.law = (int) state.range (0);
    config.unit = 3;
    config.pair = 0.4;
    const double engineRate = 2.0 * jx::bench::hostRate;
    jx::pre::PreampEngine left, right;
    left.prepare (engineRate, false, config);
    right.prepare (engineRate, true, config);
    std::array<std::vector<double>, 2> work { std::vector<double> (2 * jx::bench::hostBlock), std::vector<double> (2 * jx::bench::hostBlock) };
    runBlocks (state, [&] (float* l, float* r, long) {
        left.configure (config, false);
        right.configure (config, false);
        for (int i = 0; i < 2 * jx::bench::hostBlock; ++i)
        {
            work[0][(size_t) i] = l[i / 2];
            work[1][(size_t) i] = r[i / 2];
        }
        jx::pre::PreampEngine::processPair (left, right, work[0].data(), work[1].data(), 2 * jx::bench::hostBlock);
        for (int i = 0; i < jx::bench::hostBlock; ++i)
        {
            l[i] = (float) work[0][(size_t) (2 * i)];
            r[i] = (float) work[1][(size_t) (2 * i)];
        }
    });
}
} // namespace

BENCHMARK (preSlot)->DenseRange (0, 4)->ArgName ("law");
BENCHMARK (preSlotCrossfading);
BENCHMARK (preampEnginesAlone)->DenseRange (0, 4)->ArgName ("law");
