#include "plugins/echo/dsp/EchoEngine.h"

#include "bench/support/DspBench.h"

#include <memory>

using namespace jx::echo;

namespace
{
// The engine alone, stereo at 48 kHz in 512-sample blocks; arg 0 = mode (1 .. 12), arg 1 = arrow.
void echoEngine (benchmark::State& state)
{
    jx::bench::flushDenormals();
    EchoSettings settings;
    settings.mode = (int) state.range (0);
    settings.arrow = (std::int8_t) state.range (1);
    auto engine = std::make_unique<EchoEngine>();
    engine->configure (settings);
    engine->prepare (jx::bench::hostRate, jx::bench::hostBlock, 2);

    const auto source = jx::bench::twoToneSignal<float> (jx::bench::hostBlock * 64, jx::bench::hostRate, 0.3, 0.1);
    std::vector<float> left (jx::bench::hostBlock), right (jx::bench::hostBlock);
    size_t offset = 0;

    for (auto _ : state)
    {
        std::copy_n (source.begin() + (long) offset, jx::bench::hostBlock, left.begin());
        std::copy_n (source.begin() + (long) offset, jx::bench::hostBlock, right.begin());
        offset = (offset + jx::bench::hostBlock) % source.size();
        float* channels[] { left.data(), right.data() };
        engine->process (channels, 2, jx::bench::hostBlock);
        benchmark::DoNotOptimize (left.data());
    }

    jx::bench::reportRealTimeFactor (state);
}

// The spring tank alone, one stereo sample at a time as the engine drives it; arg 0 = how the
// allpass chains and the input log cosh run (0 the baseline, 1 the AVX2 path where the processor has it).
void springTank (benchmark::State& state)
{
    jx::bench::flushDenormals();
    auto tank = std::make_unique<SpringTank>();
    tank->setPath (state.range (0) == 0 ? SpringPath::baseline : SpringPath::avx2);
    tank->prepare (jx::bench::hostRate, EchoEngine::tankSeed);
    const auto source = jx::bench::twoToneSignal<double> (jx::bench::hostBlock * 64, jx::bench::hostRate, 0.3, 0.1);
    size_t offset = 0;

    for (auto _ : state)
    {
        double sum = 0.0;
        for (int i = 0; i < jx::bench::hostBlock; ++i)
        {
            const double x = source[offset + (size_t) i];
            const auto y = tank->process (x, x);
            sum += y.left + y.right;
        }
        offset = (offset + jx::bench::hostBlock) % source.size();
        benchmark::DoNotOptimize (sum);
    }

    jx::bench::reportRealTimeFactor (state);
}

BENCHMARK (echoEngine)
    ->ArgsProduct ({ { 4, 6, 11, 12 }, { 0, 2 } })
    ->ArgNames ({ "mode", "arrow" })
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (springTank)->Arg (0)->Arg (1)->ArgName ("avx2")->Unit (benchmark::kMicrosecond);
} // namespace
