#pragma once

#include "FetTransferProbe.h"
#include "editor/RelayAttachments.h"
#include "editor/WebOptions.h"

namespace jx
{
class FetCompProcessor;

/**
    The FET editor: the faceplate page in a web view, one relay per parameter, the shared natives,
    and a 30 Hz timer that pushes `meters` and, when the curve's settings changed, `transfer`.
*/
class FetCompEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit FetCompEditor (FetCompProcessor& owner);
    ~FetCompEditor() override;

    void resized() override;

    /** The nine factory presets, shared by every editor instance. */
    static const PresetTable& factoryPresets();

    /** The FET page's served files. */
    static std::optional<juce::WebBrowserComponent::Resource> getResource (const juce::String& path);

private:
    void timerCallback() override;
    void updateTransfer();
    juce::WebBrowserComponent::Options makeWebOptions();

    // Each relay with its parameter ID, in declaration order.
    std::vector<std::pair<const char*, juce::WebSliderRelay*>> sliderRelays();
    std::vector<std::pair<const char*, juce::WebComboBoxRelay*>> comboRelays();
    std::vector<std::pair<const char*, juce::WebToggleButtonRelay*>> toggleRelays();

    FetCompProcessor& fet;

    juce::WebSliderRelay input { "input" }, output { "output" }, ratio { "ratio" }, thresh { "thresh" },
        attack { "attack" }, release { "release" }, bias { "bias" }, knee { "knee" }, gatethresh { "gatethresh" },
        gaterel { "gaterel" }, schpf { "schpf" }, link { "link" }, mix { "mix" }, drive { "drive" }, cal { "cal" },
        draw { "draw" }, unit { "unit" }, pair { "pair" }, chassis { "chassis" };
    juce::WebComboBoxRelay model { "model" }, rev { "rev" }, stage { "stage" }, gatemode { "gatemode" },
        autogain { "autogain" };
    juce::WebToggleButtonRelay power { "power" }, coloron { "coloron" }, r4 { "r4" }, r8 { "r8" }, r12 { "r12" },
        r20 { "r20" }, atkoff { "atkoff" }, autorel { "autorel" }, dirty { "dirty" }, limiter { "limiter" },
        gateon { "gateon" }, scemph { "scemph" }, sclisten { "sclisten" }, delta { "delta" };

    int32_t lastAttackSequence = 0;
    EditorContext context;
    juce::WebBrowserComponent browser;
    RelayAttachments attachments;
    FetTransferProbe probe;
    int tickCounter = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FetCompEditor)
};
} // namespace jx
