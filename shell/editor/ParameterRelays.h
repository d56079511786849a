#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

namespace jx
{
/**
    One web relay per parameter of a tree, named by the parameter's ID: a toggle relay for a
    switch, a combo relay for a choice, a slider relay for everything else. The page binds its
    controls through these, so a page control can only reach a parameter the tree has.
*/
class ParameterRelays
{
public:
    explicit ParameterRelays (const juce::AudioProcessorValueTreeState& tree);
    ~ParameterRelays();

    /** The options with every relay registered. */
    juce::WebBrowserComponent::Options addTo (juce::WebBrowserComponent::Options options) const;

    /** The parameter IDs that have relays, in the processor's parameter order. */
    juce::StringArray ids() const;

    juce::WebSliderRelay* findSlider (const juce::String& id) const;
    juce::WebComboBoxRelay* findCombo (const juce::String& id) const;
    juce::WebToggleButtonRelay* findToggle (const juce::String& id) const;

private:
    template <typename Relay>
    struct Named
    {
        juce::String id;
        std::unique_ptr<Relay> relay;
    };

    std::vector<Named<juce::WebSliderRelay>> sliders;
    std::vector<Named<juce::WebComboBoxRelay>> combos;
    std::vector<Named<juce::WebToggleButtonRelay>> toggles;
    juce::StringArray order;

    friend class RelayAttachments;
};
} // namespace jx
