#include "StripEditor.h"

#include "plugins/strip/processor/StripPresets.h"
#include "plugins/strip/processor/StripProcessor.h"

namespace jx::pages
{
WebResourceTable strip();
}

namespace jx::strip
{
namespace
{
juce::String text (std::string_view s)
{
    return juce::String::fromUTF8 (s.data(), (int) s.size());
}
} // namespace

const PresetTable& StripEditor::factoryPresets()
{
    static const PresetTable presets = []
    {
        PresetTable table;
        for (const auto& recipe : recipes)
        {
            FactoryPreset preset { text (recipe.name), {} };
            for (auto i = recipe.first; i < recipe.last; ++i)
                preset.values.emplace_back (text (recipePairs[i].id), recipePairs[i].value);
            table.push_back (std::move (preset));
        }
        return table;
    }();
    return presets;
}

StripEditor::StripEditor (StripProcessor& owner)
    : PluginEditor (owner, owner.getParameterTree(),
                    { .folderWord = "JXStrip",
                      .page = pages::strip,
                      .geometry = { 560, 420, 1600, 1150, 756, 560 },
                      .presets = &StripEditor::factoryPresets })
{
}

StripEditor::~StripEditor()
{
    stopTimer();
}
} // namespace jx::strip
