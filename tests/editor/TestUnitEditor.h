#pragma once

#include "editor/RelayAttachments.h"
#include "editor/WebOptions.h"
#include "unit_plugin/TestUnitProcessor.h"

namespace jx::test
{
/** A small web editor for the test unit: proves the shell (page, relays, natives, events)
    without any plug-in of the family. Emits `meters` every tick and `transfer` when `output`
    changed (with a non-ASCII `label`, sent through emitPageEvent). */
class TestUnitEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit TestUnitEditor (TestUnitProcessor& owner);
    ~TestUnitEditor() override;

    void resized() override;
    juce::WebBrowserComponent& getBrowser() noexcept { return browser; }

private:
    void timerCallback() override;
    juce::WebBrowserComponent::Options makeWebOptions();

    TestUnitProcessor& unit;
    juce::WebSliderRelay outputRelay { "output" }, unitRelay { "unit" }, chassisRelay { "chassis" };
    juce::WebToggleButtonRelay powerRelay { "power" };
    EditorContext context;
    juce::WebBrowserComponent browser;
    RelayAttachments attachments;
    float lastOutput = std::numeric_limits<float>::quiet_NaN();
};
} // namespace jx::test
