/*
 * Times the exciter's complete processBlock for each pairing of girth and Match, setting both on a
 * fresh processor before the shared runner takes over.
 */
#include "plugins/qf/processor/ExciterProcessor.h"

#include "bench/support/ProcessBlockBench.h"

using namespace jx::qf;

namespace
{
void setParameter (ExciterProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.getParameterTree().getParameter (id);
    // Hosts work with values from 0 to 1, so the plain value is first mapped through the
    // parameter's own range.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// The whole processor, stereo at 48 kHz in 512-sample blocks; arg 0 = girth in percent,
// arg 1 = Match.
void exciterProcessBlock (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    ExciterProcessor processor;
    setParameter (processor, "girth", (float) state.range (0));
    setParameter (processor, "autogain", (float) state.range (1));
    jx::bench::runProcessBlock (state, processor);
}

BENCHMARK (exciterProcessBlock)
    ->ArgsProduct ({ { 0, 50 }, { 0, 1 } })
    ->ArgNames ({ "girth", "match" })
    ->Unit (benchmark::kMicrosecond);
} // namespace
