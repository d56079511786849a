#include "ParameterRelays.h"

namespace jx
{
namespace
{
template <typename Relay, typename List>
Relay* findIn (const List& list, const juce::String& id)
{
    for (const auto& entry : list)
        if (entry.id == id)
            return entry.relay.get();

    return nullptr;
}
} // namespace

ParameterRelays::ParameterRelays (const juce::AudioProcessorValueTreeState& tree)
{
    for (auto* parameter : tree.processor.getParameters())
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);

        if (withId == nullptr || tree.getParameter (withId->paramID) == nullptr)
            continue;

        const auto id = withId->paramID;
        order.add (id);

        if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
            toggles.push_back ({ id, std::make_unique<juce::WebToggleButtonRelay> (id) });
        else if (dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr)
            combos.push_back ({ id, std::make_unique<juce::WebComboBoxRelay> (id) });
        else
            sliders.push_back ({ id, std::make_unique<juce::WebSliderRelay> (id) });
    }
}

ParameterRelays::~ParameterRelays() = default;

juce::WebBrowserComponent::Options ParameterRelays::addTo (juce::WebBrowserComponent::Options options) const
{
    for (const auto& entry : sliders)
        options = options.withOptionsFrom (*entry.relay);

    for (const auto& entry : combos)
        options = options.withOptionsFrom (*entry.relay);

    for (const auto& entry : toggles)
        options = options.withOptionsFrom (*entry.relay);

    return options;
}

juce::StringArray ParameterRelays::ids() const
{
    return order;
}

juce::WebSliderRelay* ParameterRelays::findSlider (const juce::String& id) const
{
    return findIn<juce::WebSliderRelay> (sliders, id);
}

juce::WebComboBoxRelay* ParameterRelays::findCombo (const juce::String& id) const
{
    return findIn<juce::WebComboBoxRelay> (combos, id);
}

juce::WebToggleButtonRelay* ParameterRelays::findToggle (const juce::String& id) const
{
    return findIn<juce::WebToggleButtonRelay> (toggles, id);
}
} // namespace jx
