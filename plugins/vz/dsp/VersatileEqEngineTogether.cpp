#include "plugins/vz/dsp/LineStageLanes.h"
#include "plugins/vz/dsp/VersatileEqEngine.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

namespace jx::vz
{
namespace
{
bool sameBits (double a, double b) noexcept { return std::bit_cast<std::uint64_t> (a) == std::bit_cast<std::uint64_t> (b); }

// A state's line shape, worked out again only when what it follows moved (the drive and supply
// glide for 10 ms after a change and then hold).
struct ShapeMemo
{
    int model = -1;
    double drive = 0.0, supply = 0.0, scatter = 0.0;
    LineShape shape {};

    const LineShape& of (const VersatileEqInstance& in) noexcept
    {
        if (in.settings.model != model || ! sameBits (in.drive.current, drive) || ! sameBits (in.supply.current, supply)
            || ! sameBits (in.scatter, scatter))
        {
            model = in.settings.model;
            drive = in.drive.current;
            supply = in.supply.current;
            scatter = in.scatter;
            shape = lineShapeFor (lineModel (model), drive, supply, scatter);
        }
        return shape;
    }
};

// One engine's states over a run of samples, by state (instance index): their filtered
// outputs (then their line stages' results), colour meters and dynamic gains after each sample.
struct StateRun
{
    static constexpr int maxLength = LineStageLanes::Block::maxLength;
    double y[2][maxLength];
    double colour[2][maxLength];
    std::array<float, 4> dynamicGain[2][maxLength];
    int lane[2] { -1, -1 };   // each state's lane in the block, -1 without a line stage
};

bool mayRunLineStage (const VersatileEqEngine& e) noexcept
{
    return e.instance (e.activeInstance()).lineActive || (e.isCrossfading() && e.instance (1 - e.activeInstance()).lineActive);
}
} // namespace

// In runs of samples: each engine's ramps and filters over the run, then every line stage in
// play over it side by side, then each engine's mix, guard and meters sample by sample. A run
// ends where a crossfade ends, so the states that play stay the same through it. The engines
// share nothing and a state's filters never wait for its line stage, so this only reorders
// independent steps: each engine gets process's arithmetic exactly. A reset (a broken sample)
// makes the rest of the engine's run void; that engine then finishes the run sample by sample.
void VersatileEqEngine::processTogether (VersatileEqEngine& first, VersatileEqEngine* second, double* firstSamples,
                                         double* secondSamples, int numSamples) noexcept
{
    VersatileEqEngine* engines[2] = { &first, second };
    double* samples[2] = { firstSamples, secondSamples };
    const int engineCount = second != nullptr && secondSamples != nullptr ? 2 : 1;

    // No line stage in sight: nothing to share, each engine on its own.
    if (! mayRunLineStage (first) && (engineCount < 2 || ! mayRunLineStage (*second)))
    {
        for (int e = 0; e < engineCount; ++e)
            engines[e]->processEachSample (samples[e], numSamples);
        return;
    }

    // The states that play: the active one, and while crossfading the other too.
    const auto plays = [] (const VersatileEqEngine& engine, int index) { return index == engine.active || engine.crossfading; };

    LineStageLanes lanes (first.simdPath);
    LineStageLanes::Block block;
    StateRun runs[2];
    ShapeMemo memos[2][2];

    for (int start = 0; start < numSamples;)
    {
        int length = std::min (numSamples - start, StateRun::maxLength);
        for (int e = 0; e < engineCount; ++e)
            if (engines[e]->crossfading)
                length = std::min (length, engines[e]->crossfadeLength - engines[e]->crossfadePosition);

        // The states that play, and the lanes of those with a line stage.
        LineStage* stages[LineStageLanes::maxLanes];
        int count = 0;
        for (int e = 0; e < engineCount; ++e)
        {
            auto& engine = *engines[e];
            for (const int index : { engine.active, engine.other })
            {
                auto& lane = runs[e].lane[index];
                lane = -1;
                if (plays (engine, index) && engine.instances[(size_t) index].lineActive)
                {
                    lane = count;
                    stages[count++] = &engine.instances[(size_t) index].line;
                }
            }
        }
        if (! lanes.holds (stages, count))
            lanes.take (stages, count);

        for (int e = 0; e < engineCount; ++e)
        {
            auto& engine = *engines[e];
            auto& run = runs[e];
            const double* x = samples[e] + start;
            for (int i = 0; i < length; ++i)
                for (const int index : { engine.active, engine.other })
                {
                    if (! plays (engine, index))
                        continue;
                    auto& in = engine.instances[(size_t) index];
                    advanceRamps (in);
                    const double y = filterSample (in, x[i]);
                    run.dynamicGain[index][i] = in.dynamicGain;
                    if (const int lane = run.lane[index]; lane >= 0)
                    {
                        const auto& shape = memos[e][index].of (in);
                        block.shape[lane] = shape;
                        block.x[i][lane] = y;
                        block.in[i][lane] = shape.in;
                        block.out[i][lane] = shape.out;
                    }
                    else
                    {
                        in.line.idle();
                        run.y[index][i] = y;
                        run.colour[index][i] = in.line.colourMeter;
                    }
                }
        }

        block.length = length;
        lanes.process (block);

        for (int e = 0; e < engineCount; ++e)
        {
            auto& engine = *engines[e];
            auto& run = runs[e];
            double* out = samples[e] + start;
            for (int i = 0; i < length; ++i)
            {
                StateResults r;
                for (const int index : { 0, 1 })
                {
                    if (! plays (engine, index))
                        continue;
                    const int lane = run.lane[index];
                    r.y[index] = lane >= 0 ? block.y[i][lane] : run.y[index][i];
                    r.colour[index] = lane >= 0 ? block.colour[i][lane] : run.colour[index][i];
                    r.dynamicGain[index] = &run.dynamicGain[index][i];
                }
                bool wasReset = false;
                out[i] = engine.finishSample (r, wasReset);
                if (wasReset)
                {
                    // Its stages were cleared: the lanes' copies of them are stale.
                    lanes.putBackAllBut (&engine.instances[0].line, &engine.instances[1].line);
                    engine.processEachSample (out + i + 1, length - i - 1);
                    break;
                }
            }
        }
        start += length;
    }
}
} // namespace jx::vz
