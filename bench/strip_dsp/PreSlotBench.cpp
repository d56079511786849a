#include "bench/strip_dsp/TwoToneBlocks.h"
#include "plugins/strip/dsp/PreSlot.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

using namespace jx::strip;

namespace
{

PreSlotControls controlsFor (int law)
{
    PreSlotControls c;
    c.premodel = law;
    c.unit = 3;
    c.pair = 0.4f;
    return c;
}

// The slot on one law at its default gain (argument: the law, 1 being the default).
void preSlot (benchmark::State& state)
{
    const auto controls = controlsFor ((int) state.range (0));
    auto slot = std::make_unique<PreSlot>();
    slot->setControls (controls);
    slot->prepare (jx::bench::hostRate, jx::bench::hostBlock, 2);
    jx::bench::runTwoToneBlocks (state, [&] (float* left, float* right, long) {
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
    jx::bench::runTwoToneBlocks (state, [&] (float* left, float* right, long block) {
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
    jx::bench::runTwoToneBlocks (state, [&] (float* l, float* r, long) {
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
