#include "plugins/mu/processor/VariMuProcessor.h"

#include "bench/support/ProcessBlockBench.h"

namespace
{
void setParameter (jx::mu::VariMuProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.getParameterTree().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// The whole processor, stereo at 48 kHz in 512-sample blocks; arg = channel mode.
void muProcessBlock (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    jx::mu::VariMuProcessor processor;
    setParameter (processor, "channelmode", (float) state.range (0));
    setParameter (processor, "input", 6.0f);
    jx::bench::runProcessBlock (state, processor);
}

BENCHMARK (muProcessBlock)->Arg (0)->Arg (1)->Arg (2)->ArgNames ({ "channels" })->Unit (benchmark::kMicrosecond);

// What a host waits for when it loads a session at 96 kHz (after the first instance).
void muPrepareToPlay (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    jx::mu::VariMuProcessor processor;
    processor.setRateAndBufferSizeDetails (96000.0, 512);

    for (auto _ : state)
        processor.prepareToPlay (96000.0, 512);
}

BENCHMARK (muPrepareToPlay)->Unit (benchmark::kMillisecond);
} // namespace
