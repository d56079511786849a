#include "plugins/kiv/dsp/PassiveEqEngine.h"

#include "bench/support/DspBench.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>


using namespace jx::kiv;

namespace
{
constexpr int hostBlock = 512;
constexpr int sourceBlocks = 64;   // signals repeat after this many blocks

enum Scenario
{
    neutral,
    allPotsAutomated,
    loudBassFullBoost,
    structuralChangesDuringCrossfades,
};

// Music-like programme: a few tones and quiet noise; or, for the loud case, bass-weighted noise
// well over full scale with some broadband noise on top (the worst for the saturating cores).
std::vector<float> source (bool loud, double rate, unsigned seed)
{
    std::vector<float> x ((size_t) (hostBlock * sourceBlocks));
    std::mt19937 random (seed);
    std::normal_distribution<double> noise (0.0, 1.0);
    double low = 0.0, lower = 0.0;
    const double coeff = 1.0 - std::exp (-2.0 * std::numbers::pi * 150.0 / rate);
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double t = (double) i / rate;
        if (loud)
        {
            low += coeff * (noise (random) - low);
            lower += coeff * (low - lower);
            x[i] = (float) (40.0 * lower + 0.3 * noise (random));
        }
        else
        {
            x[i] = (float) (0.3 * std::sin (2.0 * std::numbers::pi * 110.0 * t) + 0.1 * std::sin (2.0 * std::numbers::pi * 2750.0 * t)
                            + 0.01 * noise (random));
        }
    }
    return x;
}

PassiveEqSettings settingsFor (Scenario scenario, long block)
{
    PassiveEqSettings s;
    switch (scenario)
    {
        case neutral:
            break;
        case allPotsAutomated:
        {
            const double phase = (double) (block % 97) / 97.0;
            s.lowBoost = phase;
            s.lowAtten = 1.0 - phase;
            s.highBoost = 0.5 + 0.5 * std::sin (6.28 * phase);
            s.bandwidth = phase;
            s.highAtten = 0.5 * phase;
            s.midLowPeak = 1.0 - phase;
            s.midDip = phase;
            s.midHighPeak = 0.5 + 0.4 * std::cos (6.28 * phase);
            s.core = 0.5 + 2.0 * phase;
            break;
        }
        case loudBassFullBoost:
        case structuralChangesDuringCrossfades:
            s.lowBoost = s.highBoost = s.midLowPeak = s.midHighPeak = 1.0;
            s.lowFreq = 0;
            s.midLowFreq = 0;
            s.core = 0.25;   // the smallest core saturates first
            if (scenario == structuralChangesDuringCrossfades)
            {
                // Every block a new selector position: each change lands inside the last crossfade.
                s.lowFreq = (int) (block % 4);
                s.midDipFreq = (int) (block % 11);
                s.lowBoost = (double) (block % 9) / 8.0;
            }
            break;
    }
    return s;
}

void passiveEqEngine (benchmark::State& state)
{
    jx::bench::flushDenormals();
    const auto scenario = (Scenario) state.range (0);
    const double rate = (double) state.range (1);
    const bool loud = scenario == loudBassFullBoost || scenario == structuralChangesDuringCrossfades;

    auto engine = std::make_unique<PassiveEqEngine>();
    engine->prepare (rate);
    const auto left = source (loud, rate, 1);
    const auto right = source (loud, rate, 2);

    std::vector<double> l (hostBlock), r (hostBlock);
    std::vector<float> outLeft (hostBlock), outRight (hostBlock);
    long block = 0;
    for (auto _ : state)
    {
        auto s = settingsFor (scenario, block);
        engine->setParameters (s);
        const size_t offset = (size_t) (block % sourceBlocks) * hostBlock;
        // As a processor runs it: the host's float block into double, through, and back.
        for (int i = 0; i < hostBlock; ++i)
        {
            l[(size_t) i] = left[offset + (size_t) i];
            r[(size_t) i] = right[offset + (size_t) i];
        }
        engine->processBlock (l.data(), r.data(), hostBlock, 2);
        for (int i = 0; i < hostBlock; ++i)
        {
            outLeft[(size_t) i] = (float) l[(size_t) i];
            outRight[(size_t) i] = (float) r[(size_t) i];
        }
        benchmark::DoNotOptimize (outLeft.data());
        benchmark::DoNotOptimize (outRight.data());
        ++block;
    }

    // Seconds of audio per second of CPU time.
    state.counters["realtime_factor"] = benchmark::Counter (hostBlock / rate, benchmark::Counter::kIsIterationInvariantRate);

    // How often a saturating inductor moved far enough to change its network: the fraction of
    // network steps that are followed by a retune.
    long long retunes = 0, steps = 0;
    for (int k = 0; k < 2; ++k)
        for (int c = 0; c < 2; ++c)
            for (const jx::kiv::CircuitNetwork* n : { (const jx::kiv::CircuitNetwork*) &engine->channel (k, c).programNetwork,
                                                      (const jx::kiv::CircuitNetwork*) &engine->channel (k, c).midNetwork })
            {
                retunes += n->retuneCount;
                steps += n->stepCount;
            }
    state.counters["retuning_steps"] = steps > 0 ? (double) retunes / (double) steps : 0.0;
}

// prepare: rate changes rebuild four channels (the valve tables are shared and already built).
void passiveEqEnginePrepare (benchmark::State& state)
{
    auto engine = std::make_unique<PassiveEqEngine>();
    double rate = 44100.0;
    for (auto _ : state)
    {
        engine->prepare (rate);
        rate = rate == 44100.0 ? 48000.0 : 44100.0;
        benchmark::ClobberMemory();
    }
}

// The first engine in a process builds the shared valve tables: what the first prepare costs.
void passiveEqValveTablesBuild (benchmark::State& state)
{
    for (auto _ : state)
    {
        ValveTables tables;
        tables.build (ValveOutput::pushPull, 4.0, PassiveEqChannel::programMakeUp);
        benchmark::DoNotOptimize (tables.transfer[2][100]);
    }
}
} // namespace

BENCHMARK (passiveEqEngine)
    ->ArgsProduct ({ { neutral, allPotsAutomated, loudBassFullBoost, structuralChangesDuringCrossfades }, { 48000, 96000 } })
    ->ArgNames ({ "scenario", "rate" });
BENCHMARK (passiveEqEnginePrepare)->Unit (benchmark::kMicrosecond);
BENCHMARK (passiveEqValveTablesBuild)->Unit (benchmark::kMillisecond)->Iterations (2);
