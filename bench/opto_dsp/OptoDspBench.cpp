#include "plugins/opto/dsp/OptoCell.h"
#include "plugins/opto/dsp/OptoColorStage.h"

#include <array>
#include "plugins/opto/dsp/OptoTransferCurve.h"

#include "bench/support/DspBench.h"

using namespace jx::opto;

namespace
{
using namespace jx::bench;

std::vector<float> testSignal (int samples, double rate)
{
    return twoToneSignal<float> (samples, rate, 0.6, 0.2);
}

// One cell stepping at 48 kHz (the processor runs four: two channels in two slots).
void optoCellAt48k (benchmark::State& state)
{
    OptoCell cell;
    cell.setControls (1.0f, 1.0f, 1.0f, state.range (0) != 0);
    cell.prepare (hostRate);
    const auto input = testSignal (hostBlock, hostRate);

    for (auto _ : state)
    {
        float sum = 0.0f;
        for (const float x : input)
        {
            sum += cell.gain();
            cell.step (x);
        }
        benchmark::DoNotOptimize (sum);
    }
    reportRealTimeFactor (state);
}

// One colour stage at four times 48 kHz, as the processor runs it; arg 0 = model (1 class AB).
void optoColourStageAt4x (benchmark::State& state)
{
    constexpr int factor = 4;
    OptoColorStage stage;
    stage.prepare (hostRate * factor);
    const OptoColorControls controls { 1.68f, 0.5f, state.range (0) != 0 };
    auto block = testSignal (hostBlock * factor, hostRate * factor);

    for (auto _ : state)
    {
        for (auto& x : block)
            x = stage.process (x, controls) * 0.999f + 0.0001f;
        benchmark::DoNotOptimize (block.data());
    }
    reportRealTimeFactor (state);
}

// A stereo pair of colour stages at four times 48 kHz over whole runs, the form the processor
// runs per slot; arg 0 = model (1 class AB).
void optoColourStagePairAt4x (benchmark::State& state)
{
    constexpr int factor = 4;
    OptoColorStage left, right;
    left.prepare (hostRate * factor);
    right.prepare (hostRate * factor);
    const OptoColorControls controls { 1.68f, 0.5f, state.range (0) != 0 };
    const auto signal = testSignal (hostBlock * factor, hostRate * factor);
    auto blockLeft = signal, blockRight = signal;

    for (auto _ : state)
    {
        OptoColorStage::processPairBlock (left, right, blockLeft.data(), blockRight.data(), (int) blockLeft.size(), controls);
        for (size_t i = 0; i < signal.size(); ++i)
        {
            blockLeft[i] = blockLeft[i] * 0.999f + 0.0001f;
            blockRight[i] = blockRight[i] * 0.998f - 0.0001f;
        }
        benchmark::DoNotOptimize (blockLeft.data());
        benchmark::DoNotOptimize (blockRight.data());
    }
    reportRealTimeFactor (state);
}

// Both model slots' stereo pairs at four times 48 kHz, as the processor runs them once a
// change of model, unit or pair has set the slots apart; arg 0 = first slot's model, arg 1 =
// second slot's, arg 2 = path (1 the four-lane AVX2 step, 0 two pairs side by side).
void optoColourStageTwoPairsAt4x (benchmark::State& state)
{
    constexpr int factor = 4;
    if (state.range (2) != 0 && ! jx::runsSimdPath (jx::SimdPath::avx2))
    {
        state.SkipWithError ("no AVX2 on this processor");
        return;
    }

    std::array<OptoColorStage, 4> stages;
    for (auto& stage : stages)
        stage.prepare (hostRate * factor);
    const OptoColorControls first { 1.68f, 0.5f, state.range (0) != 0 }, second { 1.68f, 0.5f, state.range (1) != 0 };
    const auto signal = testSignal (hostBlock * factor, hostRate * factor);
    std::array<std::vector<float>, 4> blocks { signal, signal, signal, signal };
    const auto path = state.range (2) != 0 ? jx::SimdPath::avx2 : jx::SimdPath::baseline;

    for (auto _ : state)
    {
        OptoColorStage::processTwoPairBlocks ({ stages[0], stages[1], blocks[0].data(), blocks[1].data(), first },
                                              { stages[2], stages[3], blocks[2].data(), blocks[3].data(), second },
                                              (int) signal.size(), path);
        for (size_t k = 0; k < blocks.size(); ++k)
            for (size_t i = 0; i < signal.size(); ++i)
                blocks[k][i] = blocks[k][i] * (0.999f - 0.001f * (float) k) + 0.0001f;
        for (auto& block : blocks)
            benchmark::DoNotOptimize (block.data());
    }
    reportRealTimeFactor (state);
}

// The editor's curve measurement: what one tick costs when a curve setting moved.
void optoTransferProbe (benchmark::State& state)
{
    OptoCurveSettings settings;
    for (auto _ : state)
    {
        settings.peakReduction = settings.peakReduction > 60.0f ? 40.0f : 70.0f;
        benchmark::DoNotOptimize (measureOptoTransferCurve (settings));
    }
}

// Solving the triode table (done once per process, on first preparation).
void optoTriodeTable (benchmark::State& state)
{
    for (auto _ : state)
    {
        double sum = 0.0;
        for (int l = 0; l < 2049; ++l)
            sum += solvePlateVoltage (l * 20.0 / 2048.0 - 10.0);
        benchmark::DoNotOptimize (sum);
    }
}

BENCHMARK (optoCellAt48k)->Arg (0)->Arg (1)->ArgName ("fast");
BENCHMARK (optoColourStageAt4x)->Arg (0)->Arg (1)->ArgName ("classAB");
BENCHMARK (optoColourStagePairAt4x)->Arg (0)->Arg (1)->ArgName ("classAB");
BENCHMARK (optoColourStageTwoPairsAt4x)->ArgsProduct ({ { 0, 1 }, { 0, 1 }, { 0, 1 } })->ArgNames ({ "first", "second", "avx2" });
BENCHMARK (optoTransferProbe)->Unit (benchmark::kMillisecond);
BENCHMARK (optoTriodeTable)->Unit (benchmark::kMillisecond);
} // namespace
