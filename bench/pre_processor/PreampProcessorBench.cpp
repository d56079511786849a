#include "plugins/pre/processor/PreampProcessor.h"

#include "bench/support/ProcessBlockBench.h"

using namespace jx::pre;

namespace
{
void setParameter (PreampProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.getParameterTree().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// The whole processor, stereo at 48 kHz in 512-sample blocks; arg 0 = model.
void preampProcessBlock (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    PreampProcessor processor;
    setParameter (processor, "model", (float) state.range (0));
    jx::bench::runProcessBlock (state, processor);
}

BENCHMARK (preampProcessBlock)->DenseRange (0, 4)->ArgName ("model")->Unit (benchmark::kMicrosecond);

// Powered off, the default model: the circuit keeps running on a copy of the input.
void preampProcessBlockPoweredOff (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    PreampProcessor processor;
    setParameter (processor, "power", 0.0f);
    jx::bench::runProcessBlock (state, processor);
}

BENCHMARK (preampProcessBlockPoweredOff)->Unit (benchmark::kMicrosecond);

// prepareToPlay at 48 kHz with 512-sample blocks, once the valve ladders exist.
void preampPrepareToPlay (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    PreampProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);

    for (auto _ : state)
        processor.prepareToPlay (48000.0, 512);
}

BENCHMARK (preampPrepareToPlay)->Unit (benchmark::kMillisecond);
} // namespace
