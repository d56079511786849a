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
} // namespace jx
