#pragma once

#include "FactoryPreset.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace jx
{
/** What the shared natives of one editor work on. */
struct EditorContext
{
    juce::Component& editor;                     // raised by bringToFront
    juce::AudioProcessor& processor;
    juce::AudioProcessorValueTreeState& tree;
    juce::String folderWord;                     // "JXFet", ...
    std::function<const PresetTable&()> presets;
    juce::StringArray presetKeepList = defaultPresetKeepList();
};

using NamedNative = std::pair<juce::Identifier, juce::WebBrowserComponent::NativeFunction>;

/** The six natives every editor registers, in registration order: "bringToFront", "applyPreset",
    "getUiState", "saveUiSettings", "getAbSlots", "saveAbSlots". Each completes exactly once;
    those without a result complete with a void var (the page sees null: an undefined var would
    not survive the JSON hand-over to the page). The context must outlive the functions. */
std::vector<NamedNative> makeSharedNatives (const EditorContext& context);

/** "getPresetNames": the names of the context's presets, in table order. */
NamedNative makePresetNamesNative (const EditorContext& context);

/** The native of that name out of `natives`, for an editor that registers them in its own
    order; asserts that there is one. */
NamedNative takeNative (std::vector<NamedNative>& natives, const juce::Identifier& name);

/** The object `getUiState` answers: theme and customCss from the settings file (when it holds an
    object with them), the user themes, the themes folder's path and the build line. */
juce::var buildUiState (const juce::String& folderWord);

/** "0.6.0 · built <modification time of this module file>". */
juce::String buildLine();
} // namespace jx
