#include "plugins/ostrel/dsp/CurveChannel.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

using namespace jx::ostrel;

namespace
{
constexpr double hostRate = 48000.0;
constexpr int oversampling = 2;     // the engines run at twice a 48 kHz host rate
constexpr int hostBlock = 512;

std::vector<double> testSignal (int samples, double rate)
{
    std::vector<double> x ((size_t) samples);
    for (int i = 0; i < samples; ++i)
        x[(size_t) i] = 1.6 * std::sin (2.0 * std::numbers::pi * 110.0 * i / rate)
                      + 0.3 * std::sin (2.0 * std::numbers::pi * 3170.0 * i / rate);
    return x;
}

// Seconds of audio per second of CPU time, for one channel.
void reportRealTimeFactor (benchmark::State& state)
{
    state.counters["realtime_factor"] = benchmark::Counter (hostBlock / hostRate, benchmark::Counter::kIsIterationInvariantRate);
}

// One channel at twice 48 kHz; arg 0 = curve (ratio index, 8 = British 1:1), arg 1 = audio mode.
void curveChannelAt48k (benchmark::State& state)
{
    CurveSettings settings;
    settings.ratioIndex = state.range (0) == 8 ? 0 : (int) state.range (0);
    settings.british = state.range (0) == 8;
    settings.audioMode = (int) state.range (1);
    settings.detectorBand = settings.detectorHighPass = true;
    settings.audioHighPass = true;

    CurveChannel channel;
    channel.prepare (hostRate * oversampling);
    channel.update (settings);
    channel.setLinkTarget (1.0);

    const auto input = testSignal (hostBlock * oversampling, hostRate * oversampling);
    for (auto _ : state)
    {
        channel.update (settings);   // once per block, as the processor does
        double sum = 0.0;
        for (double x : input)
            sum += channel.processSample (x);
        benchmark::DoNotOptimize (sum);
    }
    reportRealTimeFactor (state);
}

// The worst case: a curve change every block, so both states always run.
void curveChannelCrossfadingAt48k (benchmark::State& state)
{
    CurveChannel channel;
    channel.prepare (hostRate * oversampling);
    CurveSettings settings;
    channel.update (settings);

    const auto input = testSignal (hostBlock * oversampling, hostRate * oversampling);
    int block = 0;
    for (auto _ : state)
    {
        settings.ratioIndex = (block++ % 2) == 0 ? 7 : 3;
        channel.update (settings);
        double sum = 0.0;
        for (double x : input)
            sum += channel.processSample (x);
        benchmark::DoNotOptimize (sum);
    }
    reportRealTimeFactor (state);
}

BENCHMARK (curveChannelAt48k)
    ->ArgsProduct ({ { 4, 5, 7, 8 }, { 0, 2 } })
    ->ArgNames ({ "curve", "mode" })
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (curveChannelCrossfadingAt48k)->Unit (benchmark::kMicrosecond);
} // namespace
