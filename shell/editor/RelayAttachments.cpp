#include "RelayAttachments.h"

namespace jx
{
void RelayAttachments::attachSlider (const juce::String& id, juce::WebSliderRelay& relay)
{
    if (auto* parameter = tree.getParameter (id))
        sliders.push_back (std::make_unique<juce::WebSliderParameterAttachment> (*parameter, relay, nullptr));
}

void RelayAttachments::attachCombo (const juce::String& id, juce::WebComboBoxRelay& relay)
{
    if (auto* parameter = tree.getParameter (id))
        combos.push_back (std::make_unique<juce::WebComboBoxParameterAttachment> (*parameter, relay, nullptr));
}

void RelayAttachments::attachToggle (const juce::String& id, juce::WebToggleButtonRelay& relay)
{
    if (auto* parameter = tree.getParameter (id))
        toggles.push_back (std::make_unique<juce::WebToggleButtonParameterAttachment> (*parameter, relay, nullptr));
}

void RelayAttachments::attachAll (const ParameterRelays& relays, const juce::StringArray& skip)
{
    for (const auto& entry : relays.sliders)
        if (! skip.contains (entry.id))
            attachSlider (entry.id, *entry.relay);

    for (const auto& entry : relays.combos)
        if (! skip.contains (entry.id))
            attachCombo (entry.id, *entry.relay);

    for (const auto& entry : relays.toggles)
        if (! skip.contains (entry.id))
            attachToggle (entry.id, *entry.relay);
}
} // namespace jx
