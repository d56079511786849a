/*
 * Times whole blocks through the plug-in processor, and the editor's response calculation on a
 * bare engine. The processor benchmarks set parameters in plain units through the parameter tree
 * and then run processBlock, so parameter handling is part of what they cover. In each, the JUCE
 * initialiser is declared ahead of the processor, so it is still alive when the processor is
 * destroyed.
 */
#include "plugins/vz/dsp/VersatileEqResponse.h"
#include "plugins/vz/processor/JxVzAudioProcessor.h"

#include "bench/support/ProcessBlockBench.h"

namespace
{
void setParameter (jx::vz::JxVzAudioProcessor& processor, const juce::String& id, float plainValue)
{
    auto* parameter = processor.getParameterTree().getParameter (id);
    // The host-facing setter takes 0..1, so the plain value is normalised first. The ID must exist
    // in the tree, as the pointer is used straight away.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// A fresh instance: Precision, flat bands.
void vzProcessBlockDefault (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    auto processor = std::make_unique<jx::vz::JxVzAudioProcessor>();
    jx::bench::runProcessBlock (state, *processor);
}

BENCHMARK (vzProcessBlockDefault)->Unit (benchmark::kMicrosecond);

// The line stage (arg: model 1..4) with all four bands dynamic and cutting.
void vzProcessBlockLineAndDynamics (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    auto processor = std::make_unique<jx::vz::JxVzAudioProcessor>();
    setParameter (*processor, "model", (float) state.range (0));
    setParameter (*processor, "drive", 60.0f);
    for (int n = 1; n <= 4; ++n)
    {
        // Band IDs count from 1: n = 2 sets b2dyn, b2gain and b2thresh.
        const auto band = "b" + juce::String (n);
        setParameter (*processor, band + "dyn", 1.0f);
        setParameter (*processor, band + "gain", -6.0f);
        setParameter (*processor, band + "thresh", -40.0f);
    }
    jx::bench::runProcessBlock (state, *processor);
}

BENCHMARK (vzProcessBlockLineAndDynamics)->Arg (1)->Arg (3)->Arg (4)->ArgNames ({ "model" })->Unit (benchmark::kMicrosecond);

// Always inside a structural crossfade: the model flips every block (line stage on in both).
void vzProcessBlockCrossfading (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    auto processor = std::make_unique<jx::vz::JxVzAudioProcessor>();
    setParameter (*processor, "model", 1.0f);
    int block = 0;
    // prepareToPlay does not store the rate and block size in the JUCE base class, so they are set
    // ahead of it.
    processor->setRateAndBufferSizeDetails (48000.0, 512);
    processor->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        // processBlock works in place, so the input is written afresh for every block; that and
        // the parameter change stay out of the measured time.
        state.PauseTiming();
        setParameter (*processor, "model", (float) (1 + (block++ % 2)));
        // block has already moved on here, so the first sine starts at sample 512 and each later
        // block carries on its phase without a jump.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, 0.3f * (float) std::sin (0.05 * (i + 512 * block) + ch));
        state.ResumeTiming();
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    // Seconds of audio per measured second: 1000 blocks are about 10.7 s of audio, and taking 0.1
    // s over them gives about 107.
    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * 512 / 48000.0, benchmark::Counter::kIsRate);
}

BENCHMARK (vzProcessBlockCrossfading)->Unit (benchmark::kMicrosecond);

// The editor's response at its largest grid: every band and both pass filters on.
void vzResponseLargestGrid (benchmark::State& state)
{
    jx::vz::VersatileEqEngine engine;
    engine.prepare (48000.0);
    jx::vz::VersatileEqSettings s;
    s.highPass.on = s.lowPass.on = true;
    s.bands[1].gain = 6.0f;
    engine.configure (s);
    jx::vz::ResponseCurve curve;
    for (auto _ : state)
    {
        jx::vz::computeResponse (engine, true, curve);
        benchmark::DoNotOptimize (curve.total.data());
    }
}

BENCHMARK (vzResponseLargestGrid)->Unit (benchmark::kMicrosecond);
} // namespace
