#pragma once

#include "shell/editor/PluginEditor.h"

namespace jx::strip
{
class StripProcessor;

/** The strip's editor: its page with the shared natives, and the fourteen factory recipes. */
class StripEditor : public PluginEditor
{
public:
    explicit StripEditor (StripProcessor& owner);
    ~StripEditor() override;

    /** The fourteen factory recipes, shared by every editor instance. */
    static const PresetTable& factoryPresets();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StripEditor)
};
} // namespace jx::strip
