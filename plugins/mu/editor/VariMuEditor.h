#pragma once

#include "shell/editor/PluginEditor.h"

namespace jx::mu
{
class VariMuProcessor;

/** The variable-mu editor: the faceplate page with the shared natives and a 30 Hz `meters`
    event. There is no curve display. */
class VariMuEditor : public PluginEditor
{
public:
    explicit VariMuEditor (VariMuProcessor& owner);
    ~VariMuEditor() override;

    /** The nine factory presets, shared by every editor instance. */
    static const PresetTable& factoryPresets();

    /** The page's served files. */
    static std::optional<juce::WebBrowserComponent::Resource> getResource (const juce::String& path);

private:
    void timerCallback() override;

    VariMuProcessor& mu;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VariMuEditor)
};
} // namespace jx::mu
