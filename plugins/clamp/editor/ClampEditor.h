#pragma once

#include "shell/editor/PluginEditor.h"

namespace jx::clamp
{
class ClampProcessor;

/** The three-slot compressor's editor: its page with the shared natives and the chain presets. */
class ClampEditor : public PluginEditor
{
public:
    explicit ClampEditor (ClampProcessor& owner);
    ~ClampEditor() override;

    /** The eight chain presets, shared by every editor instance. */
    static const PresetTable& factoryPresets();

    /** The page's served files. */
    static std::optional<juce::WebBrowserComponent::Resource> getResource (const juce::String& path);

private:
    ClampProcessor& clamp;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClampEditor)
};
} // namespace jx::clamp
