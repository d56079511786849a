#include "plugins/qf/dsp/ExciterChannel.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

using namespace jx::qf;

namespace
{
constexpr double hostRate = 48000.0;
constexpr int oversampling = 2;     // the engines run at twice a 48 kHz host rate
constexpr int hostBlock = 512;
constexpr int engineBlock = hostBlock * oversampling;

// Two channels for one host block as the processor runs them: configure once per block, then
// each engine-rate sample. Arguments: girth in percent, generator on.
void exciterChannelsAt48k (benchmark::State& state)
{
    const double rate = hostRate * oversampling;
    ExciterConfig config;
    config.girth = (double) state.range (0) / 100.0;
    config.coloron = state.range (1) != 0;
    config.unit = 3;
    config.pair = 0.5;

    ExciterChannel left, right;
    left.prepare (rate, config, 0);
    right.prepare (rate, config, 1);

    std::vector<double> source ((size_t) engineBlock);
    for (int i = 0; i < engineBlock; ++i)
        source[(size_t) i] = 0.4 * std::sin (2.0 * std::numbers::pi * 90.0 * i / rate)
                             + 0.2 * std::sin (2.0 * std::numbers::pi * 4170.0 * i / rate);

    double sink = 0.0;

    for (auto _ : state)
    {
        left.configure (config, 0, false);
        right.configure (config, 1, false);

        for (const double x : source)
            sink += left.processSample (x) + right.processSample (-x);

        benchmark::DoNotOptimize (sink);
    }

    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * hostBlock / hostRate,
                                                     benchmark::Counter::kIsRate);
}

BENCHMARK (exciterChannelsAt48k)
    ->ArgsProduct ({ { 0, 50 }, { 0, 1 } })
    ->ArgNames ({ "girth", "generator" })
    ->Unit (benchmark::kMicrosecond);
} // namespace
