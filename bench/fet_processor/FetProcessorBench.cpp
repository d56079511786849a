#include "plugins/fet/processor/FetCompProcessor.h"

#include <benchmark/benchmark.h>

using namespace jx::fet;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

void setParameter (jx::fet::FetCompProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.getParameterTree().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// The whole processor, stereo at 48 kHz in 512-sample blocks; arg 0 = model, arg 1 = colour.
void fetProcessBlock (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    jx::fet::FetCompProcessor processor;
    setParameter (processor, "model", (float) state.range (0));
    setParameter (processor, "coloron", (float) state.range (1));
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> source (2, blockSize * 64);
    juce::Random random (1);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < source.getNumSamples(); ++i)
            source.setSample (ch, i, 0.3f * (float) std::sin (0.05 * i + ch) + 0.1f * (random.nextFloat() - 0.5f));

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    int offset = 0;

    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, source, ch, offset, blockSize);

        offset = (offset + blockSize) % source.getNumSamples();
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    // Seconds of audio per second of CPU.
    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * blockSize / rate,
                                                     benchmark::Counter::kIsRate);
}

BENCHMARK (fetProcessBlock)
    ->ArgsProduct ({ { 0, 1, 2, 3 }, { 0, 1 } })
    ->ArgNames ({ "model", "colour" })
    ->Unit (benchmark::kMicrosecond);
} // namespace
