#include "plugins/opto/processor/OptolithAudioProcessor.h"

#include "bench/support/ProcessBlockBench.h"

namespace
{
void setParameter (jx::opto::OptolithAudioProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.getParameterTree().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// The whole processor, stereo at 48 kHz in 512-sample blocks; arg 0 = model, arg 1 = colour,
// arg 2 = shared: 1 as prepared (the second slot a copy of the first), 0 both slots running
// in full, as after any change of model, unit or pair.
void optoProcessBlock (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    jx::opto::OptolithAudioProcessor processor;
    setParameter (processor, "model", (float) state.range (0));
    setParameter (processor, "coloron", (float) state.range (1));
    processor.setTwinSharing (state.range (2) != 0);
    jx::bench::runProcessBlock (state, processor);
}

BENCHMARK (optoProcessBlock)
    ->ArgsProduct ({ { 0, 1 }, { 0, 1 }, { 1, 0 } })
    ->ArgNames ({ "model", "colour", "shared" })
    ->Unit (benchmark::kMicrosecond);
} // namespace
