#include "bench/support/DspBench.h"
#include "bench/support/ProcessBlockBench.h"
#include "plugins/strip/processor/StripProcessor.h"

namespace
{
using jx::strip::StripProcessor;

void setParameter (StripProcessor& processor, const juce::String& id, float plainValue)
{
    auto* parameter = processor.getParameterTree().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// A fresh instance: preamp, VZ EQ and the optical compressor in, crosstalk and rail running.
void stripDefault (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    auto processor = std::make_unique<StripProcessor>();
    jx::bench::runProcessBlock (state, *processor);
}

// The compressor slot on each engine (0 optical, 1 variable-mu, 2 FET, 3 VCA), the VZ EQ in front.
void stripWithEngine (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    auto processor = std::make_unique<StripProcessor>();
    setParameter (*processor, "compmodel", (float) state.range (0));
    jx::bench::runProcessBlock (state, *processor);
}

// The passive program EQ in the EQ slot.
void stripProgramEq (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    auto processor = std::make_unique<StripProcessor>();
    setParameter (*processor, "eqmodel", 1.0f);
    jx::bench::runProcessBlock (state, *processor);
}

// Every slot switched out: what is left is the frame and the slots' delays.
void stripSlotsOut (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    auto processor = std::make_unique<StripProcessor>();
    for (const char* id : { "prein", "eqin", "compin" })
        setParameter (*processor, id, 0.0f);
    jx::bench::runProcessBlock (state, *processor);
}

// Always inside an order fade: the EQ position flips every block, so a fade is always running.
void stripInsideOrderFade (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    auto processor = std::make_unique<StripProcessor>();
    processor->setRateAndBufferSizeDetails (jx::bench::hostRate, jx::bench::hostBlock);
    processor->prepareToPlay (jx::bench::hostRate, jx::bench::hostBlock);
    const auto source = jx::bench::twoToneSignal<float> (jx::bench::hostBlock * 64, jx::bench::hostRate, 0.3, 0.1);
    juce::AudioBuffer<float> buffer (2, jx::bench::hostBlock);
    juce::MidiBuffer midi;
    long block = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        setParameter (*processor, "eqpos", (float) (block % 2));
        const auto* in = source.data() + (size_t) (block % 64) * jx::bench::hostBlock;
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, in, jx::bench::hostBlock);
        ++block;
        state.ResumeTiming();
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    jx::bench::reportRealTimeFactor (state);
}

// The three slots alone, in a row, on the controls a fresh strip gives them (compressor engine
// as the argument): what the strip costs beyond them is its frame.
void slotsAlone (benchmark::State& state)
{
    jx::bench::flushDenormals();
    juce::ScopedJuceInitialiser_GUI framework;
    auto processor = std::make_unique<StripProcessor>();
    setParameter (*processor, "compmodel", (float) state.range (0));
    setParameter (*processor, "eqmodel", (float) state.range (1));
    jx::strip::PreSlot::Controls pre;
    jx::strip::EqSlot::Controls eq;
    jx::strip::CompSlot::Controls comp;
    processor->readControls (pre, eq, comp, 1.0f);

    auto preSlot = std::make_unique<jx::strip::PreSlot>();
    auto eqSlot = std::make_unique<jx::strip::EqSlot>();
    auto compSlot = std::make_unique<jx::strip::CompSlot>();
    preSlot->setControls (pre);
    eqSlot->setControls (eq);
    compSlot->setControls (comp);
    preSlot->prepare (jx::bench::hostRate, jx::bench::hostBlock, 2);
    eqSlot->prepare (jx::bench::hostRate, jx::bench::hostBlock, 2);
    compSlot->prepare (jx::bench::hostRate, jx::bench::hostBlock, 2);

    const auto source = jx::bench::twoToneSignal<float> (jx::bench::hostBlock * 64, jx::bench::hostRate, 0.3, 0.1);
    std::vector<float> left (jx::bench::hostBlock), right (jx::bench::hostBlock);
    long block = 0;
    for (auto _ : state)
    {
        const auto* in = source.data() + (size_t) (block++ % 64) * jx::bench::hostBlock;
        std::copy (in, in + jx::bench::hostBlock, left.data());
        std::copy (in, in + jx::bench::hostBlock, right.data());
        preSlot->setControls (pre);
        eqSlot->setControls (eq);
        compSlot->setControls (comp);
        preSlot->process (left.data(), right.data(), jx::bench::hostBlock);
        eqSlot->process (left.data(), right.data(), jx::bench::hostBlock);
        compSlot->process (left.data(), right.data(), jx::bench::hostBlock);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    jx::bench::reportRealTimeFactor (state);
}
} // namespace

BENCHMARK (stripDefault)->Unit (benchmark::kMicrosecond);
BENCHMARK (stripWithEngine)->DenseRange (0, 3)->ArgName ("engine")->Unit (benchmark::kMicrosecond);
BENCHMARK (stripProgramEq)->Unit (benchmark::kMicrosecond);
BENCHMARK (stripSlotsOut)->Unit (benchmark::kMicrosecond);
BENCHMARK (stripInsideOrderFade)->Unit (benchmark::kMicrosecond);
BENCHMARK (slotsAlone)->Args ({ 0, 0 })->Args ({ 1, 0 })->Args ({ 2, 0 })->Args ({ 3, 0 })->Args ({ 0, 1 })
    ->ArgNames ({ "engine", "eqmodel" })->Unit (benchmark::kMicrosecond);
