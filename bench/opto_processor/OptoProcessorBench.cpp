#include "plugins/opto/processor/OptolithAudioProcessor.h"

#include "bench/support/ProcessBlockBench.h"

namespace
{
void setParameter (jx::opto::OptolithAudioProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.getParameterTree().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// The whole processor, stereo at 48 kHz in 512-sample blocks; arg 0 = model, arg 1 = colour.
void optoProcessBlock (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    jx::opto::OptolithAudioProcessor processor;
    setParameter (processor, "model", (float) state.range (0));
    setParameter (processor, "coloron", (float) state.range (1));
    jx::bench::runProcessBlock (state, processor);
}

BENCHMARK (optoProcessBlock)
    ->ArgsProduct ({ { 0, 1 }, { 0, 1 } })
    ->ArgNames ({ "model", "colour" })
    ->Unit (benchmark::kMicrosecond);
} // namespace
