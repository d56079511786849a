#pragma once

#include "shell/editor/PluginEditor.h"

namespace jx::qf
{
class ExciterProcessor;

/** The exciter's editor: its one-document faceplate page with the shared natives, and a 30 Hz
    timer that pushes the seven meters. */
class ExciterEditor : public PluginEditor
{
public:
    explicit ExciterEditor (ExciterProcessor& owner);
    ~ExciterEditor() override;

    /** The ten factory presets, shared by every editor instance. */
    static const PresetTable& factoryPresets();

    /** The exciter page's served files. */
    static std::optional<juce::WebBrowserComponent::Resource> getResource (const juce::String& path);

    /** The `meters` event's payload: in, out, side, gr, stress, ag and rail, in that order. */
    static juce::var makeMeterFrame (const ExciterProcessor& processor);

private:
    void timerCallback() override;

    ExciterProcessor& exciter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExciterEditor)
};
} // namespace jx::qf
