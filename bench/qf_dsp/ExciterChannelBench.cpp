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
// the block side by side. Arguments: girth in percent, generator on, controls moving (Mix and
// Harmonics swept every block, as under automation).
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

    std::vector<float> source ((size_t) engineBlock), l ((size_t) engineBlock), r ((size_t) engineBlock);
    for (int i = 0; i < engineBlock; ++i)
        source[(size_t) i] = (float) (0.4 * std::sin (2.0 * std::numbers::pi * 90.0 * i / rate)
                                      + 0.2 * std::sin (2.0 * std::numbers::pi * 4170.0 * i / rate));

    const bool moving = state.range (2) != 0;
    int block = 0;

    for (auto _ : state)
    {
        if (moving)
        {
            config.mix = 0.3 + 0.1 * (block % 5);
            config.harm = 0.2 + 0.1 * (block % 7);
            ++block;
        }

        left.configure (config, 0, false);
        right.configure (config, 1, false);

        for (size_t i = 0; i < source.size(); ++i)
        {
            l[i] = source[i];
            r[i] = -source[i];
        }

        ExciterChannel::processStereo (left, right, l.data(), r.data(), engineBlock);
        benchmark::DoNotOptimize (l.data());
        benchmark::DoNotOptimize (r.data());
    }

    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * hostBlock / hostRate,
                                                     benchmark::Counter::kIsRate);
}

BENCHMARK (exciterChannelsAt48k)
    ->ArgsProduct ({ { 0, 50 }, { 0, 1 }, { 0, 1 } })
    ->ArgNames ({ "girth", "generator", "moving" })
    ->Unit (benchmark::kMicrosecond);
} // namespace
