#include "plugins/vz/dsp/LineStageLanes.h"
#include "plugins/vz/dsp/VersatileEqEngine.h"

namespace jx::vz
{
namespace
{
// The line stages one sample needs, gathered across engines and states for the lanes.
struct LineRequests
{
    static constexpr int capacity = LineStageLanes::maxLanes;

    LineStage* stages[capacity] {};
    LineShape shapes[capacity] {};
    double in[capacity] {}, out[capacity] {};
    double* results[capacity] {};
    int count = 0;

    // A state's filtered sample: through its line stage (later, in the lanes) or as it is.
    void add (VersatileEqInstance& in, double& y) noexcept
    {
        if (! in.lineActive)
        {
            in.line.idle();
            return;
        }
        stages[count] = &in.line;
        shapes[count] = lineShapeFor (lineModel (in.settings.model), in.drive.current, in.supply.current, in.scatter);
        this->in[count] = y;
        results[count] = &y;
        ++count;
    }
};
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
    LineStageLanes lanes (first.simdPath);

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
            requests.add (a, y[e]);
            if (engine.crossfading)
            {
                auto& o = engine.instances[(size_t) engine.other];
                advanceRamps (o);
                y2[e] = filterSample (o, x);
                requests.add (o, y2[e]);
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
