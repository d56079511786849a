/*
 * Times the FET channel sample by sample in three situations: steady settings, back-to-back model
 * crossfades, and the iron core on its own. Each benchmark prepares its object and a two-tone
 * input before the loop, then runs one host block's worth of audio per iteration, with state
 * carrying over between iterations.
 */
#include "plugins/fet/dsp/FetChannel.h"
#include "shell/dsp/IronCore.h"

#include "bench/support/DspBench.h"

using namespace jx::fet;

namespace
{
using namespace jx::bench;

constexpr int oversampling = 2;     // the engines run at twice a 48 kHz host rate

std::vector<double> testSignal (int samples, double rate)
{
    return twoToneSignal<double> (samples, rate, 1.6, 0.3);
}

void fetChannelAt48k (benchmark::State& state)
{
    jx::fet::FetSettings settings;
    settings.model = (int) state.range (0);
    settings.coloron = state.range (1) != 0;
    settings.gateon = settings.limiter = true;   // only "Crush 760" runs them

    const double rate = hostRate * oversampling;
    jx::fet::FetChannel channel;
    channel.prepare (rate);
    channel.update (settings);

    // 512 * 2 = 1024 samples at 96 kHz last as long as 512 at 48 kHz, which is why the report
    // below takes hostBlock.
    const auto input = testSignal (hostBlock * oversampling, rate);
    for (auto _ : state)
    {
        channel.update (settings);   // once per block, as the processor does
        double sum = 0.0;
        for (double x : input)
            sum += channel.process (x);
        benchmark::DoNotOptimize (sum);
    }
    reportRealTimeFactor (state, hostBlock);
}

void fetChannelCrossfadingAt48k (benchmark::State& state)
{
    const double rate = hostRate * oversampling;
    jx::fet::FetChannel channel;
    channel.prepare (rate);
    jx::fet::FetSettings a, b;
    b.model = jx::fet::fetModel::germanium;
    channel.update (a);

    const auto input = testSignal (hostBlock * oversampling, rate);
    bool flip = false;
    for (auto _ : state)
    {
        // A new switch waits until the last fade has run out. The first pass flips to true and
        // picks b, because a is already loaded.
        if (channel.fadeCounter == 0)
            channel.update ((flip = ! flip) ? b : a);
        double sum = 0.0;
        for (double x : input)
            sum += channel.process (x);
        benchmark::DoNotOptimize (sum);
    }
    reportRealTimeFactor (state, hostBlock);
}

void ironCoreAt48k (benchmark::State& state)
{
    // Called ahead of the loop so that any first-use cost of the tables stays out of the timing.
    jx::langevinTables();
    jx::IronCore core;
    // Unlike the channel benchmarks, this one runs at the host rate, without oversampling.
    const auto field = testSignal (hostBlock, hostRate);
    for (auto _ : state)
    {
        for (double h : field)
            benchmark::DoNotOptimize (core.step (30.0 * h));
    }
    reportRealTimeFactor (state, hostBlock);
}
} // namespace

// Arguments: model (0 "FET 76", 1 "Crush 760", 2 "Germanium", 3 "Precision"), colour on.
BENCHMARK (fetChannelAt48k)->ArgsProduct ({ { 0, 1, 2, 3 }, { 1 } })->Args ({ 0, 0 });
BENCHMARK (fetChannelCrossfadingAt48k);
BENCHMARK (ironCoreAt48k);
