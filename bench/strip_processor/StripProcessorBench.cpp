#include "bench/support/DspBench.h"
#include "bench/support/ProcessBlockBench.h"
#include "bench/support/SlotReplay.h"
#include "plugins/strip/processor/StripProcessor.h"

#include <string>
#include <utility>
#include <vector>

namespace
{
using jx::strip::StripProcessor;

void setParameter (StripProcessor& processor, const juce::String& id, float plainValue)
{
    auto* parameter = processor.getParameterTree().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// A fresh instance runs the preamp, the VZ EQ and the optical compressor, crosstalk and rail on.
struct StripCase
{
    std::string name;
    std::vector<std::pair<juce::String, float>> settings;   // parameter ID, plain value
    bool flipEqPosition = false;   // every block, so an order fade always runs
};

const std::vector<StripCase> stripCases {
    { "default", {} },
    { "compMu", { { "compmodel", 1.0f } } },
    { "compFET", { { "compmodel", 2.0f } } },
    { "compVCA", { { "compmodel", 3.0f } } },
    { "programEq", { { "eqmodel", 1.0f } } },
    { "programEqNoSag", { { "eqmodel", 1.0f }, { "sag", 0.0f } } },
    { "orderFade", {}, true },
    { "allOut", { { "prein", 0.0f }, { "eqin", 0.0f }, { "compin", 0.0f } } },   // the frame and the slots' delays
};

std::unique_ptr<StripProcessor> makeProcessor (const StripCase& stripCase)
{
    auto processor = std::make_unique<StripProcessor>();
    for (const auto& [id, value] : stripCase.settings)
        setParameter (*processor, id, value);
    return processor;
}

auto blockChange (StripProcessor& processor, const StripCase& stripCase)
{
    return [&] (long block)
    {
        if (stripCase.flipEqPosition)
            setParameter (processor, "eqpos", (float) (block % 2));
    };
}

// The whole processBlock: the three slots inside the strip's frame.
void wholeProcessBlock (benchmark::State& state, const StripCase& stripCase)
{
    juce::ScopedJuceInitialiser_GUI framework;
    auto processor = makeProcessor (stripCase);
    jx::bench::runProcessBlock (state, *processor, blockChange (*processor, stripCase));
}

enum Slot { pre = 0, eq = 1, comp = 2 };

// What the strip handed each slot over the signal, and the controls each ran on.
struct StripRecording
{
    jx::bench::SlotInputRecorder recorder { 3 };
    std::vector<jx::strip::PreSlot::Controls> pre;
    std::vector<jx::strip::EqSlot::Controls> eq;
    std::vector<jx::strip::CompSlot::Controls> comp;

    jx::bench::SlotReplayer<jx::strip::PreSlot> preReplayer() const { return { recorder.input (Slot::pre), pre }; }
    jx::bench::SlotReplayer<jx::strip::EqSlot> eqReplayer() const { return { recorder.input (Slot::eq), eq }; }
    jx::bench::SlotReplayer<jx::strip::CompSlot> compReplayer() const { return { recorder.input (Slot::comp), comp }; }
};

std::unique_ptr<StripRecording> recordStrip (const StripCase& stripCase)
{
    auto recording = std::make_unique<StripRecording>();
    juce::ScopedJuceInitialiser_GUI framework;
    auto processor = makeProcessor (stripCase);
    processor->setSlotInputTap (&recording->recorder);
    recording->recorder.record (*processor, blockChange (*processor, stripCase), [&]
    {
        // The rail factor the slots heard this block, as the processor formed it.
        const float rail = processor->internalRail.load() * processor->supplyGain.load();
        processor->readControls (recording->pre.emplace_back(), recording->eq.emplace_back(), recording->comp.emplace_back(), rail);
    });
    return recording;
}

// One slot alone, fed what the strip handed it, on the controls it had.
void slotAlone (benchmark::State& state, const StripCase& stripCase, int slot)
{
    const auto recording = recordStrip (stripCase);
    if (slot == Slot::pre)
    {
        auto replayer = recording->preReplayer();
        jx::bench::runReplayers (state, replayer);
    }
    else if (slot == Slot::eq)
    {
        auto replayer = recording->eqReplayer();
        jx::bench::runReplayers (state, replayer);
    }
    else
    {
        auto replayer = recording->compReplayer();
        jx::bench::runReplayers (state, replayer);
    }
}

// The three slots in a row, each on its recording: the strip without the frame around them.
void slotsInRow (benchmark::State& state, const StripCase& stripCase)
{
    const auto recording = recordStrip (stripCase);
    auto preSlot = recording->preReplayer();
    auto eqSlot = recording->eqReplayer();
    auto compSlot = recording->compReplayer();
    jx::bench::runReplayers (state, preSlot, eqSlot, compSlot);
}

const bool registered = []
{
    for (const auto& stripCase : stripCases)
    {
        const auto name = [&] (const std::string& what) { return "strip/" + stripCase.name + "/" + what; };
        benchmark::RegisterBenchmark (name ("whole").c_str(), wholeProcessBlock, stripCase)->Unit (benchmark::kMicrosecond);
        for (const auto& [slot, slotName] : { std::pair { Slot::pre, "Pre" }, { Slot::eq, "Eq" }, { Slot::comp, "Comp" } })
            benchmark::RegisterBenchmark (name (std::string ("slotAlone") + slotName).c_str(), slotAlone, stripCase, (int) slot)
                ->Unit (benchmark::kMicrosecond);
        benchmark::RegisterBenchmark (name ("slotsInRow").c_str(), slotsInRow, stripCase)->Unit (benchmark::kMicrosecond);
    }
    return true;
}();
} // namespace
