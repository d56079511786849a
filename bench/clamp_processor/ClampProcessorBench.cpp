#include "plugins/clamp/processor/ClampProcessor.h"

#include "bench/support/DspBench.h"
#include "bench/support/ProcessBlockBench.h"
#include "bench/support/SlotReplay.h"

#include <string>
#include <utility>
#include <vector>

namespace
{
using jx::clamp::ClampProcessor;
using jx::clamp::numSlots;
using jx::strip::CompSlotControls;

void setParameter (ClampProcessor& processor, const juce::String& id, float plainValue)
{
    auto* parameter = processor.getParameterTree().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

using Settings = std::vector<std::pair<juce::String, float>>;   // parameter ID, plain value

Settings allSlots (float in, float engine = -1.0f)
{
    Settings settings;
    for (const auto* slot : { "c1", "c2", "c3" })
    {
        settings.emplace_back (juce::String (slot) + "in", in);
        if (engine >= 0.0f)
            settings.emplace_back (juce::String (slot) + "model", engine);
    }
    return settings;
}

// Engines: 0 Opto, 1 Mu, 2 FET, 3 VCA. A fresh instance runs FET and Opto, with VCA switched out.
struct ChainCase
{
    std::string name;
    Settings settings;
};

const std::vector<ChainCase> chainCases {
    { "default", {} },
    { "3xOpto", allSlots (1.0f, 0.0f) },
    { "3xMu", allSlots (1.0f, 1.0f) },
    { "3xFET", allSlots (1.0f, 2.0f) },
    { "3xVCA", allSlots (1.0f, 3.0f) },
    { "allOut", allSlots (0.0f) },   // the frame and the three slots' delays
};

std::unique_ptr<ClampProcessor> makeProcessor (const ChainCase& chainCase)
{
    auto processor = std::make_unique<ClampProcessor>();
    for (const auto& [id, value] : chainCase.settings)
        setParameter (*processor, id, value);
    return processor;
}

// The whole processBlock: the chain of three slots inside the frame.
void wholeProcessBlock (benchmark::State& state, const ChainCase& chainCase)
{
    juce::ScopedJuceInitialiser_GUI framework;
    auto processor = makeProcessor (chainCase);
    jx::bench::runProcessBlock (state, *processor);
}

// What the chain handed each slot over the signal, and the controls each ran on.
struct ChainRecording
{
    jx::bench::SlotInputRecorder recorder { numSlots };
    std::array<std::vector<CompSlotControls>, numSlots> controls;

    jx::bench::SlotReplayer<jx::strip::CompSlot> replayer (int slot) const
    {
        return { recorder.input (slot), controls[(size_t) slot] };
    }
};

std::unique_ptr<ChainRecording> recordChain (const ChainCase& chainCase)
{
    auto recording = std::make_unique<ChainRecording>();
    juce::ScopedJuceInitialiser_GUI framework;
    auto processor = makeProcessor (chainCase);
    processor->setSlotInputTap (&recording->recorder);
    const auto noChange = [] (long) {};
    recording->recorder.record (*processor, noChange, [&]
    {
        // The rail factor the slots heard this block, as the processor formed it.
        const float rail = processor->internalRail.load() * processor->supplyGain.load();
        for (int slot = 0; slot < numSlots; ++slot)
            processor->readControls (slot, recording->controls[(size_t) slot].emplace_back(), rail);
    });
    return recording;
}

// One slot alone, fed what the chain handed it, on the controls it had.
void slotAlone (benchmark::State& state, const ChainCase& chainCase, int slot)
{
    const auto recording = recordChain (chainCase);
    auto replayer = recording->replayer (slot);
    jx::bench::runReplayers (state, replayer);
}

// The three slots in a row, each on its recording: the chain without the frame around it.
void slotsInRow (benchmark::State& state, const ChainCase& chainCase)
{
    const auto recording = recordChain (chainCase);
    auto a = recording->replayer (0), b = recording->replayer (1), c = recording->replayer (2);
    jx::bench::runReplayers (state, a, b, c);
}

const bool registered = []
{
    for (const auto& chainCase : chainCases)
    {
        const auto name = [&] (const std::string& what) { return "clamp/" + chainCase.name + "/" + what; };
        benchmark::RegisterBenchmark (name ("whole").c_str(), wholeProcessBlock, chainCase)->Unit (benchmark::kMicrosecond);
        for (int slot = 0; slot < numSlots; ++slot)
            benchmark::RegisterBenchmark (name (std::string ("slotAlone") + (char) ('A' + slot)).c_str(), slotAlone, chainCase, slot)
                ->Unit (benchmark::kMicrosecond);
        benchmark::RegisterBenchmark (name ("slotsInRow").c_str(), slotsInRow, chainCase)->Unit (benchmark::kMicrosecond);
    }
    return true;
}();

// Slot A alone switched in, with this engine (B and C out): the frame's own cost over one slot.
void clampOneSlotIn (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    ClampProcessor processor;
    setParameter (processor, "c1model", (float) state.range (0));
    setParameter (processor, "c2in", 0.0f);
    setParameter (processor, "c3in", 0.0f);
    setParameter (processor, "bleed", (float) state.range (1));
    jx::bench::runProcessBlock (state, processor);
}

BENCHMARK (clampOneSlotIn)->ArgsProduct ({ { 0, 1, 2, 3 }, { 0, 1 } })->ArgNames ({ "engine", "bleed" })->Unit (benchmark::kMicrosecond);
} // namespace
