#include "plugins/vz/dsp/VersatileEqEngine.h"

#include "bench/support/DspBench.h"

namespace
{
// Two engines (left and right) on a two-tone signal, 512-sample blocks at 48 kHz.
// arg 0: model (0 Precision, no line stage); arg 1: all four bands dynamic.
void versatileEqEnginePair (benchmark::State& state)
{
    using namespace jx::vz;
    VersatileEqSettings s;
    s.model = (int) state.range (0);
    s.drive = 0.6f;
    for (auto& band : s.bands)
    {
        band.gain = -6.0f;
        band.dynamic = state.range (1) != 0;
        band.threshold = -40.0f;
    }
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
} // namespace
