#pragma once

#include "CurveTransferProbe.h"
#include "shell/editor/PluginEditor.h"

namespace jx::ostrel
{
class CurveCompProcessor;

/**
    The curve compressor's editor: the faceplate page with the shared natives, and a 30 Hz timer
    that pushes `meters` and, when the curve's settings changed, `transfer`. A page asking for
    its UI state gets a fresh curve too.
*/
class CurveCompEditor : public PluginEditor
{
public:
    explicit CurveCompEditor (CurveCompProcessor& owner);
    ~CurveCompEditor() override;

    /** The eleven factory presets, shared by every editor instance. */
    static const PresetTable& factoryPresets();

    /** The page's served files. */
    static std::optional<juce::WebBrowserComponent::Resource> getResource (const juce::String& path);

private:
    void timerCallback() override;
    void updateTransfer();

    CurveCompProcessor& curve;
    int32_t lastAttackSequence = 0;
    CurveTransferProbe probe;
    int tickCounter = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurveCompEditor)
};
} // namespace jx::ostrel
