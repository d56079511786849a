#include "plugins/mu/dsp/MuSlotBank.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

using namespace jx::mu;

namespace
{
constexpr double hostRate = 48000.0;
constexpr int oversampling = 2;     // the stages run at twice a 48 kHz host rate
constexpr int hostBlock = 512;
constexpr int engineBlock = hostBlock * oversampling;
constexpr double engineRate = hostRate * oversampling;

std::vector<float> source (double phase)
{
    std::vector<float> x ((size_t) engineBlock);
    for (int i = 0; i < engineBlock; ++i)
        x[(size_t) i] = (float) (0.3 * std::sin (2.0 * std::numbers::pi * 110.0 * i / engineRate + phase)
                                 + 0.05 * std::sin (2.0 * std::numbers::pi * 3170.0 * i / engineRate));
    return x;
}

void reportRealtime (benchmark::State& state)
{
    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * hostBlock / hostRate,
                                                     benchmark::Counter::kIsRate);
}

// One stage, one channel at 96 kHz, compressing.
void muStage (benchmark::State& state)
{
    MuStage stage;
    stage.prepareForRate (engineRate);
    const auto x = source (0.0);

    for (auto _ : state)
        for (const float s : x)
            benchmark::DoNotOptimize (stage.process (2.0 * s));

    reportRealtime (state);
}
BENCHMARK (muStage)->Unit (benchmark::kMicrosecond);

// Both channels of the audible slot at 96 kHz (arg: channel mode), and with a slot crossfade
// running all the time (four stages).
void muSlotBank (benchmark::State& state)
{
    const MuSlotConfig config { 1, 0, (std::int32_t) state.range (0) };
    MuSlotBank bank;
    bank.prepare (engineRate, config, {}, 1.0f);
    const bool crossfading = state.range (1) != 0;

    const auto left = source (0.0);
    const auto right = source (1.1);
    std::vector<float> l ((size_t) engineBlock), r ((size_t) engineBlock);
    const std::vector<float> supply ((size_t) hostBlock, 1.0f);
    int flip = 0;

    for (auto _ : state)
    {
        if (crossfading && ! bank.isCrossfading())
            bank.select ({ 1 + (++flip & 1), 0, config.channelMode });

        l = left;
        r = right;
        bank.process (l.data(), r.data(), engineBlock, supply.data(), hostBlock, oversampling);
        benchmark::DoNotOptimize (l.data());
    }

    reportRealtime (state);
}
BENCHMARK (muSlotBank)->ArgsProduct ({ { 0, 1, 2 }, { 0, 1 } })->ArgNames ({ "channels", "crossfade" })->Unit (benchmark::kMicrosecond);

// Both channels while the Bias control keeps moving: the stages refresh their operating point
// as the bias glides, so the slot steps sample by sample instead of as one run.
void muSlotBankBiasMoving (benchmark::State& state)
{
    MuSlotBank bank;
    bank.prepare (engineRate, {}, {}, 1.0f);
    const auto left = source (0.0);
    const auto right = source (1.1);
    std::vector<float> l ((size_t) engineBlock), r ((size_t) engineBlock);
    const std::vector<float> supply ((size_t) hostBlock, 1.0f);
    MuSlotControls controls;
    int block = 0;

    for (auto _ : state)
    {
        controls.bias = (++block / 8) % 2 == 0 ? -0.3f : 0.3f;
        bank.applySettings (controls);
        l = left;
        r = right;
        bank.process (l.data(), r.data(), engineBlock, supply.data(), hostBlock, oversampling);
        benchmark::DoNotOptimize (l.data());
    }

    reportRealtime (state);
}
BENCHMARK (muSlotBankBiasMoving)->Unit (benchmark::kMicrosecond);

// What an instance pays for its slots when the host prepares it at 96 kHz: four stages prepared,
// two settled. Arg 0: every preparation at another bias (the settling runs); arg 1: the same
// settings as an instance before it (the settled state is shared).
void muSlotBankPrepare (benchmark::State& state)
{
    MuSlotBank bank;
    MuSlotControls controls;
    const bool repeated = state.range (0) != 0;
    int round = 0;

    for (auto _ : state)
    {
        controls.bias = repeated ? 0.0f : -0.5f + 1.0e-3f * (float) (++round % 1000);
        bank.prepare (96000.0, {}, controls, 1.0f);
    }
}
BENCHMARK (muSlotBankPrepare)->Arg (0)->Arg (1)->ArgNames ({ "repeated" })->Unit (benchmark::kMillisecond);
} // namespace
