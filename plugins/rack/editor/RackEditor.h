#pragma once

#include "editor/RelayAttachments.h"
#include "processor/RackProcessor.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace jx
{
/**
    The rack's editor: the rack front page in a browser, bound to the seven rack parameters,
    with the natives bringToFront, moveSlot and getUiState, and the "chassis" event pushed
    thirty times a second with the rail and the eight rack positions.
*/
class RackEditor : public juce::AudioProcessorEditor,
                   private juce::Timer
{
public:
    explicit RackEditor (RackProcessor& owner);
    ~RackEditor() override;

    void resized() override;

    /** The "chassis" payload as the next tick would send it (message thread). */
    juce::var makeChassisEvent() const;

    /** The browser options this editor builds (also for tests of the natives). */
    juce::WebBrowserComponent::Options makeWebOptions();

    static constexpr const char* folderWord = "JXRack";

    juce::WebBrowserComponent& getBrowser() noexcept { return browser; }

protected:
    /** Sends the "chassis" event (message thread). */
    void timerCallback() override;

private:
    RackProcessor& rack;

    juce::WebSliderRelay crosstalkRelay { "crosstalk" };
    juce::WebSliderRelay chassisRelay { "chassis" };
    juce::WebSliderRelay sagRelay { "sag" };
    juce::WebSliderRelay rippleRelay { "ripple" };
    juce::WebSliderRelay busbarRelay { "busbar" };
    juce::WebComboBoxRelay characterRelay { "character" };
    juce::WebComboBoxRelay mainsRelay { "mains" };

    juce::WebBrowserComponent browser;
    RelayAttachments attachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RackEditor)
};
} // namespace jx
