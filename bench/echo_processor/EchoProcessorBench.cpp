#include "plugins/echo/processor/EchoProcessor.h"

#include "bench/support/ProcessBlockBench.h"

using namespace jx::echo;

namespace
{
void setParameter (EchoProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.getParameterTree().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// The whole processor, stereo at 48 kHz in 512-sample blocks; arg 0 = mode index (3 is the
// default "4: Heads 1+2", 10 is all three heads with the spring tank), arg 1 = arrow.
void echoProcessBlock (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    EchoProcessor processor;
    setParameter (processor, "mode", (float) state.range (0));
    setParameter (processor, "arrow", (float) state.range (1));
    jx::bench::runProcessBlock (state, processor);
}

BENCHMARK (echoProcessBlock)
    ->ArgsProduct ({ { 3, 10 }, { 0, 2 } })
    ->ArgNames ({ "mode", "arrow" })
    ->Unit (benchmark::kMicrosecond);
} // namespace
