#include "ClampEditor.h"

#include "ClampPresets.h"
#include "plugins/clamp/processor/ClampProcessor.h"

namespace jx::pages
{
WebResourceTable clamp();
}

namespace jx::clamp
{
const PresetTable& ClampEditor::factoryPresets()
{
    return chainPresets();
}

std::optional<juce::WebBrowserComponent::Resource> ClampEditor::getResource (const juce::String& path)
{
    return findResource (pages::clamp(), path);
}

ClampEditor::ClampEditor (ClampProcessor& owner)
    : PluginEditor (owner, owner.getParameterTree(),
                    { .folderWord = "JXClamp",
                      .page = pages::clamp,
                      .geometry = { 640, 360, 1800, 1100, 900, 520 },
                      .presets = &ClampEditor::factoryPresets,
                      .presetKeepList = chainPresetKeepList() }),
      clamp (owner)
{
}

ClampEditor::~ClampEditor()
{
    stopTimer();
}
} // namespace jx::clamp
