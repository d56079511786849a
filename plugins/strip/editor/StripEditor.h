#pragma once

#include "shell/editor/FaceLockedEditor.h"

namespace jx::strip
{
class StripProcessor;

/**
    The strip's editor: its page, locked to the page's face, with the shared natives, the preset
    names and the face size; the meters thirty times a second, and the EQ response and compressor
    transfer whenever the curve probe has a new measurement (again once the page first calls in,
    since it sends no "uiReady"). The probe measures while the editor is open.
*/
class StripEditor : public FaceLockedEditor
{
public:
    explicit StripEditor (StripProcessor& owner);
    ~StripEditor() override;

    /** The fourteen factory recipes, shared by every editor instance. */
    static const PresetTable& factoryPresets();

    /** The window: 560 x 420 to 1600 x 1150, 756 wide at first, 1.35 until the face is known. */
    static constexpr FaceFit fit { 560, 420, 1600, 1150, 756, 1.35 };

    /** The page's served files. */
    static std::optional<juce::WebBrowserComponent::Resource> getResource (const juce::String& path);

    /** The `meters` payload: in, out, gr, ag, rail, clipavg, clipmax, and the objects pre, eq and
        comp, each with in, out, ag and the rail times the chassis supply before its own. */
    static juce::var makeMeterFrame (const StripProcessor& processor);

    /** The natives in the page's order: applyPreset, getPresetNames, getUiState, saveUiSettings,
        bringToFront, faceSize, getAbSlots, saveAbSlots. */
    static std::vector<NamedNative> makeNatives (PluginEditor& editor);

private:
    juce::var makeMeters() override { return makeMeterFrame (strip); }
    int curvesCount() const override;
    juce::var makeCurves() override;

    StripProcessor& strip;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StripEditor)
};
} // namespace jx::strip
