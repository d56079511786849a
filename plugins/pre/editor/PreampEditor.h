#pragma once

#include "shell/editor/PluginEditor.h"

namespace jx::pre
{
class PreampProcessor;

/**
    The preamp editor: the faceplate page with the shared natives (presets applied with a
    gesture per changed parameter), and a 30 Hz timer that pushes `meters`.
*/
class PreampEditor : public PluginEditor
{
public:
    explicit PreampEditor (PreampProcessor& owner);
    ~PreampEditor() override;

    /** The seven factory presets, shared by every editor instance. */
    static const PresetTable& factoryPresets();

    /** The preamp page's served files. */
    static std::optional<juce::WebBrowserComponent::Resource> getResource (const juce::String& path);

    /** The `meters` event: in, out, ag, stress, flux, eff and rail, in that order. */
    static juce::var makeMeterFrame (const PreampProcessor& processor);

private:
    void timerCallback() override;

    PreampProcessor& preamp;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PreampEditor)
};
} // namespace jx::pre
