#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include "ParameterRelays.h"

namespace jx
{
/**
    The editor's parameter attachments: one per relay whose parameter exists. Declare it after
    the browser and the relays, so the attachments go first when the editor is destroyed.
*/
class RelayAttachments
{
public:
    explicit RelayAttachments (juce::AudioProcessorValueTreeState& parameters) : tree (parameters) {}

    void attachSlider (const juce::String& id, juce::WebSliderRelay& relay);
    void attachCombo (const juce::String& id, juce::WebComboBoxRelay& relay);
    void attachToggle (const juce::String& id, juce::WebToggleButtonRelay& relay);

    /** Attaches every relay of the set to its parameter, except those named in `skip`. */
    void attachAll (const ParameterRelays& relays, const juce::StringArray& skip = {});

    /** For tests: how many attachments of each kind exist. */
    size_t numSliders() const noexcept { return sliders.size(); }
    size_t numCombos() const noexcept  { return combos.size(); }
    size_t numToggles() const noexcept { return toggles.size(); }

private:
    juce::AudioProcessorValueTreeState& tree;
    std::vector<std::unique_ptr<juce::WebSliderParameterAttachment>> sliders;
    std::vector<std::unique_ptr<juce::WebComboBoxParameterAttachment>> combos;
    std::vector<std::unique_ptr<juce::WebToggleButtonParameterAttachment>> toggles;
};
} // namespace jx
