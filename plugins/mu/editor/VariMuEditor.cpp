/*
 * Connects the variable-mu processor to its web page. The constructor hands the shared editor the
 * parameter tree, the page's resource table and the preset function; each timer tick then builds a
 * fresh meter object and emits it to the page.
 */
#include "VariMuEditor.h"

#include "MuMeterFrame.h"
#include "plugins/mu/processor/VariMuProcessor.h"

namespace jx::pages
{
WebResourceTable mu();
}

namespace jx::mu
{
const PresetTable& VariMuEditor::factoryPresets()
{
    // Values are in plain units and choices count from 0, so timeconst 5 selects the sixth
    // position.
    static const PresetTable presets {
        { "Manual Reference (Default)", {} },
        { "Drum Bus Glue", { { "input", 8.0f }, { "timeconst", 0.0f } } },
        { "Mix Bus Breathe", { { "input", 4.0f }, { "timeconst", 5.0f }, { "schpf", 2.0f } } },
        { "Mastering Gentle", { { "input", 2.0f }, { "timeconst", 3.0f }, { "schpf", 2.0f } } },
        { "Broadcast Slam", { { "mode", 1.0f }, { "input", 12.0f }, { "timeconst", 0.0f } } },
        { "Hot Bias Crunch", { { "bias", 0.7f }, { "input", 8.0f }, { "timeconst", 1.0f } } },
        { "Worn Pair #6", { { "unit", 6.0f }, { "bias", 0.3f }, { "input", 6.0f } } },
        { "Dying Tubes (Demo)", { { "bias", -1.0f }, { "input", 10.0f } } },
        { "Iron Bloom (Demo)", { { "mode", 1.0f }, { "iron", 2.0f }, { "input", 8.0f } } },
    };
    return presets;
}

std::optional<juce::WebBrowserComponent::Resource> VariMuEditor::getResource (const juce::String& path)
{
    return findResource (pages::mu(), path);
}

VariMuEditor::VariMuEditor (VariMuProcessor& owner)
    : PluginEditor (owner, owner.getParameterTree(),
                    { "JXMu", pages::mu, { 300, 480, 1000, 1500, 392, 700 }, &VariMuEditor::factoryPresets }),
      mu (owner)
{
}

VariMuEditor::~VariMuEditor()
{
    // Stopped first, so no tick calls timerCallback() while the editor is being taken apart.
    stopTimer();
}

void VariMuEditor::timerCallback()
{
    emit ("meters", makeMuMeterFrame (mu));
}
} // namespace jx::mu
