#include "plugins/vz/dsp/VersatileEqEngine.h"

#include "bench/support/DspBench.h"

#include <array>
#include <vector>

namespace
{
jx::vz::VersatileEqSettings benchSettings (int model, bool dynamic)
{
    jx::vz::VersatileEqSettings s;
    s.model = model;
    s.drive = 0.6f;
    for (auto& band : s.bands)
    {
        band.gain = -6.0f;
        band.dynamic = dynamic;
        band.threshold = -40.0f;
    }
    return s;
}

// Two engines (left and right) on a two-tone signal, 512-sample blocks at 48 kHz, each on its own.
// arg 0: model (0 Precision, no line stage); arg 1: all four bands dynamic.
void versatileEqEnginePair (benchmark::State& state)
{
    using namespace jx::vz;
    const auto s = benchSettings ((int) state.range (0), state.range (1) != 0);
    std::array<VersatileEqEngine, 2> engines;
    for (auto& e : engines)
    {
        e.configure (s);
        e.prepare (jx::bench::hostRate);
    }
    const auto source = jx::bench::twoToneSignal<double> (jx::bench::hostBlock, jx::bench::hostRate, 0.3, 0.1);
    std::vector<double> block (source.size());
    for (auto _ : state)
        for (auto& e : engines)
        {
            block = source;
            e.process (block.data(), (int) block.size());
            benchmark::DoNotOptimize (block.data());
        }
    jx::bench::reportRealTimeFactor (state);
}

BENCHMARK (versatileEqEnginePair)->Args ({ 0, 0 })->Args ({ 0, 1 })->Args ({ 1, 0 })->Args ({ 4, 1 })
    ->ArgNames ({ "model", "dynamic" })->Unit (benchmark::kMicrosecond);

// The same two engines run together, as the plug-in runs them (line stages side by side);
// arg 2: the model flips every block, so both are always inside a crossfade.
void versatileEqEnginesTogether (benchmark::State& state)
{
    using namespace jx::vz;
    const int model = (int) state.range (0);
    const bool dynamic = state.range (1) != 0, flipping = state.range (2) != 0;
    std::array<VersatileEqEngine, 2> engines;
    for (auto& e : engines)
    {
        e.configure (benchSettings (model, dynamic));
        e.prepare (jx::bench::hostRate);
    }
    const auto source = jx::bench::twoToneSignal<double> (jx::bench::hostBlock, jx::bench::hostRate, 0.3, 0.1);
    std::vector<double> left (source.size()), right (source.size());
    int block = 0;
    for (auto _ : state)
    {
        if (flipping)
            for (auto& e : engines)
                e.configure (benchSettings (block % 2 == 0 ? model : model + 1, dynamic));
        ++block;
        left = right = source;
        VersatileEqEngine::processTogether (engines[0], &engines[1], left.data(), right.data(), (int) source.size());
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    jx::bench::reportRealTimeFactor (state);
}

BENCHMARK (versatileEqEnginesTogether)->Args ({ 1, 0, 0 })->Args ({ 4, 1, 0 })->Args ({ 1, 0, 1 })
    ->ArgNames ({ "model", "dynamic", "crossfading" })->Unit (benchmark::kMicrosecond);
} // namespace
