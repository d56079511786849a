/*
 * Times the complete tape plug-in's processBlock at either quality setting.
 */
#include "plugins/tape/processor/TapeProcessor.h"

#include "bench/support/ProcessBlockBench.h"

namespace
{
void setParameter (jx::tape::TapeProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.getParameterTree().getParameter (id);
    // The parameter takes a normalised value, so the plain one is converted first; the ID must
    // exist.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// The whole processor, stereo at 48 kHz in 512-sample blocks; arg 0 = quality (1 HQ).
void tapeProcessBlock (benchmark::State& state)
{
    // Declared before the processor, so JUCE outlives it.
    juce::ScopedJuceInitialiser_GUI framework;
    jx::tape::TapeProcessor processor;
    setParameter (processor, "quality", (float) state.range (0));
    jx::bench::runProcessBlock (state, processor);
}

BENCHMARK (tapeProcessBlock)->Arg (0)->Arg (1)->ArgName ("hq")->Unit (benchmark::kMicrosecond);
} // namespace
