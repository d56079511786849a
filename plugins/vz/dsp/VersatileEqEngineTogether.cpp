#include "plugins/vz/dsp/LineStageLanes.h"
#include "plugins/vz/dsp/VersatileEqEngine.h"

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

// The line stages one sample needs, gathered across engines and states for the lanes.
struct LineRequests
{
    static constexpr int capacity = LineStageLanes::maxLanes;

    LineStage* stages[capacity];
    LineShape shapes[capacity];
    double in[capacity], out[capacity];
    double* results[capacity];
    int count = 0;

    // A state's filtered sample: through its line stage (later, in the lanes) or as it is.
    void add (VersatileEqInstance& in, ShapeMemo& memo, double& y) noexcept
    {
        if (! in.lineActive)
        {
            in.line.idle();
            return;
        }
        stages[count] = &in.line;
        shapes[count] = memo.of (in);
        this->in[count] = y;
        results[count] = &y;
        ++count;
    }
};

bool mayRunLineStage (const VersatileEqEngine& e) noexcept
{
    return e.instance (e.activeInstance()).lineActive || (e.isCrossfading() && e.instance (1 - e.activeInstance()).lineActive);
}
} // namespace

// Per sample: each engine's ramps and filters, then every line stage in flight at once, then
// each engine's mix, guard and meters. The engines share nothing, so their steps may
// interleave; within an engine the order is process's.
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

    LineStageLanes lanes (first.simdPath);
    ShapeMemo memos[2][2];

    for (int i = 0; i < numSamples; ++i)
    {
        LineRequests requests;
        double y[2] {}, y2[2] {};

        for (int e = 0; e < engineCount; ++e)
        {
            auto& engine = *engines[e];
            const double x = samples[e][i];
            auto& a = engine.instances[(size_t) engine.active];
            advanceRamps (a);
            y[e] = filterSample (a, x);
            requests.add (a, memos[e][engine.active], y[e]);
            if (engine.crossfading)
            {
                auto& o = engine.instances[(size_t) engine.other];
                advanceRamps (o);
                y2[e] = filterSample (o, x);
                requests.add (o, memos[e][engine.other], y2[e]);
            }
        }

        if (! lanes.holds (requests.stages, requests.count))
            lanes.take (requests.stages, requests.count);
        lanes.process (requests.in, requests.shapes, requests.out);
        for (int r = 0; r < requests.count; ++r)
            *requests.results[r] = requests.out[r];

        for (int e = 0; e < engineCount; ++e)
        {
            auto& engine = *engines[e];
            bool wasReset = false;
            samples[e][i] = engine.finishSample (y[e], y2[e], wasReset);
            if (wasReset)   // its stages were cleared: the lanes' copies of them are stale
                lanes.putBackAllBut (&engine.instances[0].line, &engine.instances[1].line);
        }
    }
}
} // namespace jx::vz
