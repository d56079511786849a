/*
 * Times the strip's EQ slot in stereo, held on one setting or made to change engine every block,
 * and beside it the bare engines with no slot around them. Objects are built and prepared ahead of
 * the loop, so an iteration holds only a block's work: settings applied again, then the audio
 * processed in place. The slot cases take their controls from one helper while the engine cases
 * fill in their own settings by hand, so a value changed on one side has to be changed on the
 * other or the times stop being comparable.
 */
#include "bench/strip_dsp/TwoToneBlocks.h"
#include "plugins/strip/dsp/EqSlot.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

using namespace jx::strip;

namespace
{

// The values double as the benchmark argument, so their order must agree with the range registered
// at the end.
enum Setting
{
    versatileDefault,
    versatileConsoleDynamic,   // Console E line stage, every band dynamic and cutting
    passiveDefault,
};

EqSlotControls controlsFor (int setting)
{
    // Whatever is not set here keeps the slot's own default; versatileDefault passes both tests
    // below and changes only unit and pair.
    EqSlotControls c;
    c.unit = 3;
    c.pair = 0.4f;
    if (setting == versatileConsoleDynamic)
    {
        c.vzmodel = 1;
        for (auto& band : c.bands)
        {
            band.gain = -6.0f;
            band.dyn = true;
            band.thresh = -40.0f;
        }
    }
    if (setting == passiveDefault)
        c.eqmodel = EqSlot::passiveEngine;
    return c;
}

// The slot held on one setting (argument: 0 versatile default, 1 Console E with dynamic bands,
// 2 passive default).
void eqSlot (benchmark::State& state)
{
    const auto controls = controlsFor ((int) state.range (0));
    auto slot = std::make_unique<EqSlot>();
    // Controls go in ahead of prepare, so the slot is prepared with this case's engine already
    // chosen.
    slot->setControls (controls);
    slot->prepare (jx::bench::hostRate, jx::bench::hostBlock, 2);
    jx::bench::runTwoToneBlocks (state, [&] (float* left, float* right, long) {
        slot->setControls (controls);
        slot->process (left, right, jx::bench::hostBlock);
    });
}

// Always crossfading between the two engines: the choice flips every block, so the fade turns
// round and never ends.
void eqSlotCrossfading (benchmark::State& state)
{
    auto slot = std::make_unique<EqSlot>();
    slot->setControls (controlsFor (versatileDefault));
    slot->prepare (jx::bench::hostRate, jx::bench::hostBlock, 2);
    jx::bench::runTwoToneBlocks (state, [&] (float* left, float* right, long block) {
        // Block 0 asks for the passive engine though the slot was prepared on the versatile one,
        // so the first block already changes engine; block 1 asks for the way back.
        slot->setControls (controlsFor (block % 2 == 0 ? passiveDefault : versatileDefault));
        slot->process (left, right, jx::bench::hostBlock);
    });
}

// The engines alone on the settings and levels the slot gives them (the passive one eight times
// hotter, brought back after), the host's float block into double and back: what the slot adds
// is measured against these.
void versatileEnginesAlone (benchmark::State& state)
{
    const bool console = state.range (0) != 0;
    jx::vz::VersatileEqSettings s;
    s.drive = 0.25f;
    s.unit = 3;
    s.pair = 0.4f;
    s.highPass.frequency = 80.0f;
    // One frequency for each band: the loop is bounded by s.bands, so this list must be at least
    // as long.
    const float frequencies[] = { 100.0f, 500.0f, 2000.0f, 10000.0f };
    for (size_t i = 0; i < s.bands.size(); ++i)
        s.bands[i].frequency = frequencies[i];
    if (console)
    {
        // The same model, gain and threshold as versatileConsoleDynamic.
        s.model = 1;
        for (auto& band : s.bands)
        {
            band.gain = -6.0f;
            band.dynamic = true;
            band.threshold = -40.0f;
        }
    }
    std::array<jx::vz::VersatileEqEngine, 2> engines;
    for (auto& e : engines)
    {
        e.prepare (jx::bench::hostRate);
        e.configure (s);
        e.reset();
    }
    // engines[1] takes the right channel below.
    engines[1].setSecondUnit (true);
    // Round brackets make hostBlock a length; in braces it would be a single element.
    std::array<std::vector<double>, 2> work { std::vector<double> (jx::bench::hostBlock), std::vector<double> (jx::bench::hostBlock) };
    jx::bench::runTwoToneBlocks (state, [&] (float* left, float* right, long) {
        // Configured every block although nothing changes, because the slot cases also set their
        // controls every block.
        for (auto& e : engines)
            e.configure (s);
        std::copy (left, left + jx::bench::hostBlock, work[0].begin());
        std::copy (right, right + jx::bench::hostBlock, work[1].begin());
        jx::vz::VersatileEqEngine::processTogether (engines[0], &engines[1], work[0].data(), work[1].data(), jx::bench::hostBlock);
        std::copy (work[0].begin(), work[0].end(), left);
        std::copy (work[1].begin(), work[1].end(), right);
    });
}

void passiveEngineAlone (benchmark::State& state)
{
    auto engine = std::make_unique<jx::kiv::PassiveEqEngine>();
    engine->prepare (jx::bench::hostRate);
    jx::kiv::PassiveEqSettings s;
    s.unit = 3;
    s.pairDrift = 0.4;
    std::array<std::vector<double>, 2> work { std::vector<double> (jx::bench::hostBlock), std::vector<double> (jx::bench::hostBlock) };
    jx::bench::runTwoToneBlocks (state, [&] (float* left, float* right, long) {
        // A fresh copy each block keeps s as it was built, whatever the engine does with its
        // argument.
        auto settings = s;
        engine->setParameters (settings);
        for (int i = 0; i < jx::bench::hostBlock; ++i)
        {
            // A 0.5 peak goes in as 4.0 and is divided by 8 again after. A power of two only
            // shifts the exponent, so the scaling itself adds no rounding.
            work[0][(size_t) i] = 8.0 * left[i];
            work[1][(size_t) i] = 8.0 * right[i];
        }
        engine->processBlock (work[0].data(), work[1].data(), jx::bench::hostBlock, 2);
        for (int i = 0; i < jx::bench::hostBlock; ++i)
        {
            left[i] = (float) (work[0][(size_t) i] / 8.0);
            right[i] = (float) (work[1][(size_t) i] / 8.0);
        }
    });
}
} // namespace

BENCHMARK (eqSlot)->DenseRange (0, 2)->ArgName ("setting");
BENCHMARK (eqSlotCrossfading);
// Argument 0 is the counterpart of eqSlot's setting 0 and argument 1 of setting 1;
// passiveEngineAlone goes with setting 2.
BENCHMARK (versatileEnginesAlone)->Arg (0)->Arg (1)->ArgName ("consoleDynamic");
BENCHMARK (passiveEngineAlone);
