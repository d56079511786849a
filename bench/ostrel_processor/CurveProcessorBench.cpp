#include "plugins/ostrel/processor/CurveCompProcessor.h"

#include "bench/support/ProcessBlockBench.h"

using namespace jx::ostrel;

namespace
{
void setParameter (CurveCompProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.getParameterTree().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// The whole processor, stereo at 48 kHz in 512-sample blocks; arg 0 = ratio, arg 1 = image link.
void curveProcessBlock (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    CurveCompProcessor processor;
    setParameter (processor, "ratio", (float) state.range (0));
    setParameter (processor, "imagelink", (float) state.range (1));
    setParameter (processor, "input", 12.0f);
    jx::bench::runProcessBlock (state, processor);
}

// 1:1 without colour: the engines do next to nothing, so this is the frame and the oversampler.
void curveProcessBlockIdleEngines (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    CurveCompProcessor processor;
    setParameter (processor, "ratio", 0.0f);
    setParameter (processor, "coloron", 0.0f);
    jx::bench::runProcessBlock (state, processor);
}

BENCHMARK (curveProcessBlockIdleEngines)->Unit (benchmark::kMicrosecond);

BENCHMARK (curveProcessBlock)
    ->ArgsProduct ({ { 0, 4, 7 }, { 0, 1 } })
    ->ArgNames ({ "ratio", "image" })
    ->Unit (benchmark::kMicrosecond);
} // namespace
