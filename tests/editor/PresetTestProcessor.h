/*
 * Supplies a silent processor and a small preset table, so that preset handling can be tested
 * without a real plugin. The layout's defaults and the table's pairs are chosen together: tests
 * move parameters with setPlain, apply a preset and compare plain against the numbers given here,
 * so changing either one alters what those tests expect.
 */
#pragma once

#include "shell/editor/FactoryPreset.h"
#include "shell/processor/ParameterValues.h"
#include "shell/processor/StateProcessor.h"

namespace jx::test
{
/** A processor with one parameter of every kind and the keep-list IDs, for the shared natives. */
class PresetTestProcessor : public StateProcessor
{
public:
    PresetTestProcessor() : StateProcessor ("JX Preset Test", createLayout()) {}

    void prepareToPlay (double, int) override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }

    // Gives the value in the parameter's own units, such as 10 for a ratio, or 0 and 1 for a
    // switch.
    float plain (const juce::String& id) const { return rawParameter (id)->load(); }

    // The id must name a parameter of the layout, as the pointer is used directly. The host is
    // notified, so listeners hear these changes too.
    void setPlain (const juce::String& id, float value)
    {
        auto* parameter = parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

private:
    // Static because it runs while the base class is still being constructed.
    static ParameterLayout createLayout()
    {
        ParameterLayout layout;
        layout.add (makeFloatParameter ("input", "Input", { -24.0f, 24.0f, 0.1f }, 0.0f));
        layout.add (makeFloatParameter ("ratio", "Ratio", { 1.0f, 20.0f, 0.1f }, 4.0f));
        // A choice's plain value is its index, so the 2.0 in the "Some" preset selects "C".
        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "model", 1 }, "Model",
                                                                  juce::StringArray { "A", "B", "C", "D" }, 0));
        layout.add (makeBoolParameter ("r4", "Ratio 4", true));
        layout.add (makeBoolParameter ("r8", "Ratio 8", false));
        layout.add (makeFloatParameter ("cal", "Drive Cal", { 1.0f, 3.0f }, 1.0f));
        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "autogain", 1 }, "Autogain",
                                                                  juce::StringArray { "Off", "Drive Comp", "Match Bypass" }, 0));
        // Adds the parameters tests use that are not listed above: "power", "unit", "pair", "draw"
        // and "chassis".
        addUnitParameters (layout);
        return layout;
    }
};
/** Three presets: none, some (one unknown ID among them), and only kept IDs. */
inline const PresetTable& testPresets()
{
    // Built on the first call and then shared, so the returned reference stays valid between
    // calls. The position in the table is the index that tests pass.
    static const PresetTable presets {
        { "Empty", {} },
        { "Some", { { "ratio", 10.0f }, { "model", 2.0f }, { "r4", 0.0f }, { "nosuch", 3.0f }, { "input", 6.0f } } },
        { "Keeps", { { "cal", 2.0f }, { "power", 0.0f } } },
    };
    return presets;
}
} // namespace jx::test
