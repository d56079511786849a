#pragma once

#include "shell/editor/FaceLockedEditor.h"

namespace jx::clamp
{
class ClampProcessor;

/**
    The three-slot compressor's editor: its page, locked to the page's face, with the raise,
    preset, build and face natives; the meters thirty times a second, and each slot's measured
    transfer whenever the probe has a new measurement (again when the page says "uiReady"). The
    probe measures while the editor is open.
*/
class ClampEditor : public FaceLockedEditor
{
public:
    explicit ClampEditor (ClampProcessor& owner);
    ~ClampEditor() override;

    /** The eight chain presets, shared by every editor instance. */
    static const PresetTable& factoryPresets();

    /** The window: 640 x 360 to 1800 x 1100, 900 wide at first, 900 : 520 until the face is known. */
    static constexpr FaceFit fit { 640, 360, 1800, 1100, 900, 900.0 / 520.0 };

    /** The page's served files. */
    static std::optional<juce::WebBrowserComponent::Resource> getResource (const juce::String& path);

    /** The `meters` payload: in, out, gr1..gr3, in1..in3, ag, rail (the internal rail times the
        chassis supply). */
    static juce::var makeMeterFrame (const ClampProcessor& processor);

    /** The natives in the page's order: bringToFront, applyPreset, getPresetNames, getUiState
        (the build line only), faceSize. */
    static std::vector<NamedNative> makeNatives (PluginEditor& editor);

private:
    juce::var makeMeters() override { return makeMeterFrame (clamp); }
    int curvesCount() const override;
    juce::var makeCurves() override;

    ClampProcessor& clamp;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClampEditor)
};
} // namespace jx::clamp
