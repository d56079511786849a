#include "bench/support/DspBench.h"
#include "plugins/strip/dsp/CompTransferSweep.h"
#include "plugins/strip/dsp/EqSlot.h"
#include "plugins/strip/processor/EqResponseSweep.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace jx::strip;

namespace
{
const SweepShouldExit never = [] { return false; };

// One compressor transfer sweep at 48 kHz (argument: 0 optical, 1 variable-mu, 2 FET, 3 VCA),
// on a slot prepared as the probe prepares its own. Time per iteration is one sweep.
void compressorSweep (benchmark::State& state)
{
    jx::bench::flushDenormals();
    CompSlot::Controls controls;
    controls.model = (int) state.range (0);
    auto slot = std::make_unique<CompSlot>();
    slot->setControls (controls);
    slot->prepare (jx::bench::hostRate, transfer_sweep::blockSize, 1);

    for (auto _ : state)
        benchmark::DoNotOptimize (measureTransfer (*slot, controls, jx::bench::hostRate, never));
}

// One EQ response sweep at 48 kHz with the tilt on (argument: 0 versatile engine, 1 passive).
void eqSweep (benchmark::State& state)
{
    jx::bench::flushDenormals();
    EqSlot::Controls controls;
    controls.eqmodel = (int) state.range (0);
    controls.bands[1].gain = 6.0f;
    auto slot = std::make_unique<EqSlot>();
    slot->prepare (jx::bench::hostRate, EqResponseSweep::blockSize, 1);
    TiltFilter tilt;
    tilt.prepare (jx::bench::hostRate);
    EqResponseSweep sweep;

    for (auto _ : state)
        benchmark::DoNotOptimize (sweep.measure (*slot, tilt, controls, 2.0, jx::bench::hostRate, never));
}
// What the probe does once at its first enabled pass and at every host-rate change.
void prepareSlots (benchmark::State& state)
{
    auto comp = std::make_unique<CompSlot>();
    auto eq = std::make_unique<EqSlot>();
    for (auto _ : state)
    {
        comp->prepare (jx::bench::hostRate, transfer_sweep::blockSize, 1);
        eq->prepare (jx::bench::hostRate, EqResponseSweep::blockSize, 1);
    }
}
} // namespace

BENCHMARK (prepareSlots)->Unit (benchmark::kMillisecond);
BENCHMARK (compressorSweep)->DenseRange (0, 3)->ArgName ("engine")->Unit (benchmark::kMillisecond);
BENCHMARK (eqSweep)->DenseRange (0, 1)->ArgName ("eqmodel")->Unit (benchmark::kMillisecond);
