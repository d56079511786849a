#include "bench/strip_dsp/TwoToneBlocks.h"
#include "plugins/strip/dsp/CompSlot.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

using namespace jx::strip;

namespace
{

void flushDenormals()
{
#if defined(__SSE__) || defined(_M_X64)
    _mm_setcsr (_mm_getcsr() | 0x8040);
#endif
}

CompSlotControls controlsFor (int engine)
{
    CompSlotControls c;
    c.model = engine;
    c.unit = 3;
    c.pair = 0.4f;
    return c;
}

// One engine on its own, with the output pad it has in a slot: what the slot adds is measured
// against this.
template <typename Engine>
void engineAlone (benchmark::State& state, int engineIndex)
{
    flushDenormals();
    const int slotLatency = [] {
        CompSlot reference;   // for the slot latency its pad makes up
        reference.prepare (jx::bench::hostRate, jx::bench::hostBlock, 2);
        return reference.latency();
    }();
    auto engine = std::make_unique<Engine>();
    const auto controls = controlsFor (engineIndex);
    engine->configure (controls);
    const int latency = engine->prepare (jx::bench::hostRate, jx::bench::hostBlock, 2);
    engine->prepareOutputPad (slotLatency - latency);
    engine->configure (controls);

    jx::bench::runTwoToneBlocks (state, [&] (float* left, float* right, long)
    {
        engine->configure (controls);
        float* channels[] = { left, right };
        engine->process (channels, 2, jx::bench::hostBlock);
    });
}

void optoEngineAlone (benchmark::State& state) { engineAlone<OptoSlotEngine> (state, 0); }
void muEngineAlone (benchmark::State& state) { engineAlone<MuSlotEngine> (state, 1); }
void fetEngineAlone (benchmark::State& state) { engineAlone<FetSlotEngine> (state, 2); }
void vcaEngineAlone (benchmark::State& state) { engineAlone<VcaEngine> (state, 3); }

// A slot held on one set of controls.
void steadySlot (benchmark::State& state, const CompSlotControls& controls)
{
    flushDenormals();
    auto slot = std::make_unique<CompSlot>();
    slot->setControls (controls);
    slot->prepare (jx::bench::hostRate, jx::bench::hostBlock, 2);
    jx::bench::runTwoToneBlocks (state, [&] (float* left, float* right, long)
    {
        slot->setControls (controls);
        slot->process (left, right, jx::bench::hostBlock);
    });
}

// The slot running one engine (argument: 0 optical, 1 variable-mu, 2 FET, 3 VCA).
void slotWithEngine (benchmark::State& state)
{
    steadySlot (state, controlsFor ((int) state.range (0)));
}

// Switched out: only the dry delay runs.
void slotSwitchedOut (benchmark::State& state)
{
    auto controls = controlsFor (2);
    controls.in = false;
    steadySlot (state, controls);
}

// Always crossfading between two engines (the choice flips every block, so the fade reverses
// and never ends): arguments are the two engines.
void slotCrossfading (benchmark::State& state)
{
    flushDenormals();
    auto slot = std::make_unique<CompSlot>();
    const int engines[] = { (int) state.range (0), (int) state.range (1) };
    slot->setControls (controlsFor (engines[0]));
    slot->prepare (jx::bench::hostRate, jx::bench::hostBlock, 2);
    jx::bench::runTwoToneBlocks (state, [&] (float* left, float* right, long block)
    {
        slot->setControls (controlsFor (engines[block % 2]));
        slot->process (left, right, jx::bench::hostBlock);
    });
}
} // namespace

BENCHMARK (optoEngineAlone);
BENCHMARK (muEngineAlone);
BENCHMARK (fetEngineAlone);
BENCHMARK (vcaEngineAlone);
BENCHMARK (slotWithEngine)->DenseRange (0, 3)->ArgName ("engine");
BENCHMARK (slotSwitchedOut);
BENCHMARK (slotCrossfading)->Args ({ 0, 1 })->Args ({ 1, 2 })->Args ({ 2, 3 })->Args ({ 3, 0 })->ArgNames ({ "from", "to" });
