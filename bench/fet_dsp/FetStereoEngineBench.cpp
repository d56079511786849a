#include "plugins/fet/dsp/FetStereoEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

using namespace jx::fet;

namespace
{
constexpr double hostRate = 48000.0;
constexpr int oversampling = 2;     // the engine runs at twice a 48 kHz host rate
constexpr int hostBlock = 512;
constexpr int engineBlock = hostBlock * oversampling;

std::vector<float> stereoSource (int samples, double rate, double phase)
{
    std::vector<float> x ((size_t) samples);
    for (int i = 0; i < samples; ++i)
        x[(size_t) i] = (float) (0.5 * std::sin (2.0 * std::numbers::pi * 110.0 * i / rate + phase)
                                 + 0.1 * std::sin (2.0 * std::numbers::pi * 3170.0 * i / rate));
    return x;
}

// A block as the processor runs it: unit, update, then the oversampled stereo block with the
// attack-scope tap. Arguments: model (0 "FET 76" .. 3 "Precision"), colour on, link in percent.
void fetStereoEngineAt48k (benchmark::State& state)
{
    jx::fet::FetSettings settings;
    settings.model = (int) state.range (0);
    settings.coloron = state.range (1) != 0;
    settings.gateon = settings.limiter = true;   // only "Crush 760" runs them

    jx::fet::FetStereoControls controls;
    controls.link = (double) state.range (2) / 100.0;

    const double rate = hostRate * oversampling;
    jx::fet::FetStereoEngine engine;
    engine.prepare (rate, controls);

    jx::fet::FetTransientAnalysis analysis;
    jx::fet::FetTransientMeters meters;
    analysis.prepare (hostRate, rate);
    const jx::fet::FetScopeTap tap { analysis, meters, oversampling };

    const auto sourceLeft = stereoSource (engineBlock, rate, 0.0);
    const auto sourceRight = stereoSource (engineBlock, rate, 1.1);
    std::vector<float> left (sourceLeft.size()), right (sourceRight.size());

    for (auto _ : state)
    {
        std::copy (sourceLeft.begin(), sourceLeft.end(), left.begin());
        std::copy (sourceRight.begin(), sourceRight.end(), right.begin());
        engine.setUnit (1, 0.0);
        engine.update (settings, controls);
        engine.process (left.data(), right.data(), engineBlock, &tap);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }

    // Seconds of (host-rate) audio per second of CPU time.
    state.counters["realtime_factor"] = benchmark::Counter (hostBlock / hostRate, benchmark::Counter::kIsIterationInvariantRate);
}
} // namespace

BENCHMARK (fetStereoEngineAt48k)
    ->ArgsProduct ({ { 0, 1, 2, 3 }, { 1 }, { 0 } })
    ->Args ({ 0, 0, 0 })
    ->Args ({ 0, 1, 100 })
    ->ArgNames ({ "model", "colour", "link" });
