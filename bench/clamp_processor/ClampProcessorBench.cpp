#include "plugins/clamp/processor/ClampProcessor.h"

#include "bench/support/DspBench.h"
#include "bench/support/ProcessBlockBench.h"

namespace
{
void setParameter (jx::clamp::ClampProcessor& processor, const juce::String& id, float plainValue)
{
    auto* parameter = processor.getParameterTree().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// Engines: 0 Opto, 1 Mu, 2 FET, 3 VCA; -1 is the fresh instance (FET, Opto, VCA switched out),
// -2 every slot switched out (the frame and the three slots' delays).
void clampProcessBlock (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    jx::clamp::ClampProcessor processor;
    const auto engine = (int) state.range (0);

    if (engine == -2)
        for (const auto* slot : { "c1", "c2", "c3" })
            setParameter (processor, juce::String (slot) + "in", 0.0f);

    if (engine >= 0)
    {
        for (const auto* slot : { "c1", "c2", "c3" })
        {
            setParameter (processor, juce::String (slot) + "in", 1.0f);
            setParameter (processor, juce::String (slot) + "model", (float) engine);
        }
    }
    jx::bench::runProcessBlock (state, processor);
}

// Slot A alone switched in, with this engine (B and C out): the frame's own cost over one slot.
void clampOneSlotIn (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    jx::clamp::ClampProcessor processor;
    setParameter (processor, "c1model", (float) state.range (0));
    setParameter (processor, "c2in", 0.0f);
    setParameter (processor, "c3in", 0.0f);
    setParameter (processor, "bleed", (float) state.range (1));
    jx::bench::runProcessBlock (state, processor);
}

BENCHMARK (clampOneSlotIn)->ArgsProduct ({ { 0, 1, 2, 3 }, { 0, 1 } })->ArgNames ({ "engine", "bleed" })->Unit (benchmark::kMicrosecond);

BENCHMARK (clampProcessBlock)->Arg (-2)->Arg (-1)->Arg (0)->Arg (1)->Arg (2)->Arg (3)->ArgNames ({ "engine" })
    ->Unit (benchmark::kMicrosecond);

// One compressor slot alone, stereo at 48 kHz in 512-sample blocks of the processor bench's
// signal: the yardstick for the chain around three of them. in = 0 is a slot switched out.
void compSlotAlone (benchmark::State& state)
{
    jx::bench::flushDenormals();
    constexpr int blockSize = jx::bench::hostBlock;

    jx::strip::CompSlot slot;
    jx::strip::CompSlotControls controls;
    controls.model = (int) state.range (0);
    controls.in = state.range (1) != 0;
    slot.setControls (controls);
    slot.prepare (jx::bench::hostRate, blockSize, 2);

    std::vector<float> source ((size_t) blockSize * 64 * 2);
    juce::Random random (1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize * 64; ++i)
            source[(size_t) (ch * blockSize * 64 + i)] = 0.3f * (float) std::sin (0.05 * i + ch) + 0.1f * (random.nextFloat() - 0.5f);

    std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
    int offset = 0;

    for (auto _ : state)
    {
        std::copy_n (source.data() + offset, blockSize, left.data());
        std::copy_n (source.data() + blockSize * 64 + offset, blockSize, right.data());
        offset = (offset + blockSize) % (blockSize * 64);

        slot.setControls (controls);
        slot.process (left.data(), right.data(), blockSize);
        benchmark::DoNotOptimize (left.data());
    }
    jx::bench::reportRealTimeFactor (state);
}

BENCHMARK (compSlotAlone)
    ->Args ({ 0, 1 })->Args ({ 1, 1 })->Args ({ 2, 1 })->Args ({ 3, 1 })->Args ({ 3, 0 })
    ->ArgNames ({ "engine", "in" })->Unit (benchmark::kMicrosecond);
} // namespace
