#pragma once

#include "FetTransferProbe.h"
#include "shell/editor/PluginEditor.h"

namespace jx::fet
{
class FetCompProcessor;

/**
    The FET editor: the faceplate page with the shared natives, and a 30 Hz timer that pushes
    `meters` and, when the curve's settings changed, `transfer`.
*/
class FetCompEditor : public PluginEditor
{
public:
    explicit FetCompEditor (FetCompProcessor& owner);
    ~FetCompEditor() override;

    /** The nine factory presets, shared by every editor instance. */
    static const PresetTable& factoryPresets();

    /** The FET page's served files. */
    static std::optional<juce::WebBrowserComponent::Resource> getResource (const juce::String& path);

private:
    void timerCallback() override;
    void updateTransfer();

    FetCompProcessor& fet;
    int32_t lastAttackSequence = 0;
    FetTransferProbe probe;
    int tickCounter = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FetCompEditor)
};
} // namespace jx::fet
