/*
 * Times the complete FET processor through the shared process-block runner, for each pairing of
 * four models with colour off and on. Parameters are set through the parameter tree before the
 * runner starts.
 */
#include "plugins/fet/processor/FetCompProcessor.h"

#include "bench/support/ProcessBlockBench.h"

using namespace jx::fet;

namespace
{
void setParameter (jx::fet::FetCompProcessor& processor, const char* id, float plainValue)
{
    // The host-facing setter takes a normalised 0 to 1 value, hence the conversion.
    auto* parameter = processor.getParameterTree().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// The whole processor, stereo at 48 kHz in 512-sample blocks; arg 0 = model, arg 1 = colour.
void fetProcessBlock (benchmark::State& state)
{
    // Declared first so that JUCE outlives the processor.
    juce::ScopedJuceInitialiser_GUI framework;
    jx::fet::FetCompProcessor processor;
    setParameter (processor, "model", (float) state.range (0));
    setParameter (processor, "coloron", (float) state.range (1));
    jx::bench::runProcessBlock (state, processor);
}

BENCHMARK (fetProcessBlock)
    ->ArgsProduct ({ { 0, 1, 2, 3 }, { 0, 1 } })
    ->ArgNames ({ "model", "colour" })
    ->Unit (benchmark::kMicrosecond);
} // namespace
