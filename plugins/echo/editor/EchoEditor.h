#pragma once

#include "shell/editor/PluginEditor.h"

namespace jx::echo
{
class EchoProcessor;

/** The echo's editor: its faceplate page with the shared natives (presets keep the chassis
    frame, Drive Cal and power), and a 30 Hz timer that pushes the ten meters. */
class EchoEditor : public PluginEditor
{
public:
    explicit EchoEditor (EchoProcessor& owner);
    ~EchoEditor() override;

    /** The eight factory presets, shared by every editor instance. */
    static const PresetTable& factoryPresets();

    /** What a preset leaves as it was. */
    static const juce::StringArray& presetKeepList();

    /** The echo page's served files. */
    static std::optional<juce::WebBrowserComponent::Resource> getResource (const juce::String& path);

    /** The `meters` event's payload: in, out, ips, motor, gain, sat, splice, ghost, spring, rail. */
    static juce::var makeMeterFrame (const EchoProcessor& processor);

private:
    void timerCallback() override;

    EchoProcessor& echo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EchoEditor)
};
} // namespace jx::echo
