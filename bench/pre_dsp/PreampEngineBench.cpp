#include "plugins/pre/dsp/PreampEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

using namespace jx::pre;

namespace
{
constexpr double hostRate = 48000.0;
constexpr double engineRate = 2.0 * hostRate;   // twice a 48 kHz host rate
constexpr int hostBlock = 512;

PreampConfig benchConfig (int law)
{
    PreampConfig config;
    config.law = law;
    config.source = 0;
    config.gain = 50.0;
    return config;
}

std::vector<double> benchInput()
{
    std::vector<double> x (2 * hostBlock);

    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.3 * std::sin (2.0 * std::numbers::pi * 220.0 * (double) i / engineRate);

    return x;
}

// A left and a right engine of one law run side by side over whole blocks, as the processor
// runs them: stereo at 48 kHz in 512-sample blocks; arg 0 = law.
void preampEngineStereo (benchmark::State& state)
{
    const auto config = benchConfig ((int) state.range (0));
    PreampEngine left, right;
    left.prepare (engineRate, false, config);
    right.prepare (engineRate, true, config);

    const auto x = benchInput();
    std::vector<double> l (x.size()), r (x.size());

    for (auto _ : state)
    {
        for (size_t i = 0; i < x.size(); ++i)
        {
            l[i] = x[i];
            r[i] = -x[i];
        }

        PreampEngine::processPair (left, right, l.data(), r.data(), (int) x.size());
        benchmark::DoNotOptimize (l.data());
        benchmark::DoNotOptimize (r.data());
    }

    state.counters["realtime"] = benchmark::Counter (hostBlock / hostRate, benchmark::Counter::kIsIterationInvariantRate);
}

// The same sample by sample, as a single-sample owner runs the engine.
void preampEngineStereoBySample (benchmark::State& state)
{
    const auto config = benchConfig ((int) state.range (0));
    PreampEngine left, right;
    left.prepare (engineRate, false, config);
    right.prepare (engineRate, true, config);

    const auto x = benchInput();

    for (auto _ : state)
    {
        double sum = 0.0;

        for (double sample : x)
            sum += left.processSample (sample) + right.processSample (-sample);

        benchmark::DoNotOptimize (sum);
    }

    state.counters["realtime"] = benchmark::Counter (hostBlock / hostRate, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK (preampEngineStereo)->DenseRange (0, 4)->ArgName ("law")->Unit (benchmark::kMicrosecond);
BENCHMARK (preampEngineStereoBySample)->DenseRange (0, 4)->ArgName ("law")->Unit (benchmark::kMicrosecond);

// Preparing one engine once the valve ladders exist (they are solved once per process).
void preampEnginePrepare (benchmark::State& state)
{
    (void) tubeLadders();
    PreampEngine engine;

    for (auto _ : state)
        engine.prepare (engineRate, false, PreampConfig {});
}

BENCHMARK (preampEnginePrepare)->Unit (benchmark::kMicrosecond);

// Solving the twelve valve ladders, which happens once per process.
void preampLadderSolve (benchmark::State& state)
{
    auto tables = std::make_unique<LadderTables>();

    for (auto _ : state)
        buildTubeLadders (*tables);
}

BENCHMARK (preampLadderSolve)->Unit (benchmark::kMillisecond);
} // namespace
