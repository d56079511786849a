#pragma once

#include "shell/editor/PluginEditor.h"
#include "plugins/rack/processor/RackProcessor.h"

namespace jx::rack
{
/**
    The rack's editor: the rack front page bound to the seven rack parameters, with the natives
    bringToFront, moveSlot and getUiState, and the "chassis" event pushed thirty times a second
    with the rail and the eight rack positions.
*/
class RackEditor : public PluginEditor
{
public:
    explicit RackEditor (RackProcessor& owner);
    ~RackEditor() override;

    /** The "chassis" payload as the next tick would send it (message thread). */
    juce::var makeChassisEvent() const;

    static constexpr const char* folderWord = "JXRack";

protected:
    /** Sends the "chassis" event (message thread). */
    void timerCallback() override;

private:
    RackProcessor& rack;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RackEditor)
};
} // namespace jx::rack
