#include "ClapParameters.h"

namespace jx::clap
{
clap_id parameterIdFor (const juce::String& parameterId) noexcept
{
    // Top bit cleared like the VST3 client does, which also keeps us clear of CLAP_INVALID_ID.
    return (clap_id) parameterId.hashCode() & 0x7fffffffu;
}

static bool isStepped (const juce::AudioProcessorParameter& parameter, const juce::NormalisableRange<float>& range)
{
    // Integer parameters say so through their range's interval, not isDiscrete().
    return parameter.isDiscrete() || parameter.isBoolean() || range.interval >= 1.0f;
}

static juce::String idStringOf (juce::AudioProcessorParameter& parameter)
{
    if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (&parameter))
        return hosted->getParameterID();

    return juce::String (parameter.getParameterIndex());
}

ClapParameters::ClapParameters (juce::AudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        auto range = juce::NormalisableRange<float> (0.0f, 1.0f);

        // Stepped parameters (choices, switches, whole numbers) show the host their plain values;
        // continuous ones their normalised value, as the VST3 build does, so a host's lanes and
        // knobs follow the same taper in both formats (a 0.02..30 ms attack centred on 1 ms
        // would otherwise spread linearly over the lane).
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (isStepped (*parameter, ranged->getNormalisableRange()))
                range = ranged->getNormalisableRange();

        auto id = parameterIdFor (idStringOf (*parameter));

        // A hash collision would make two parameters one for the host; move on to a free id.
        while (std::any_of (entries.begin(), entries.end(), [id] (const Entry& e) { return e.id == id; }))
            id = (id + 1) & 0x7fffffffu;

        entries.push_back ({ id, parameter, range });
    }

    for (size_t i = 0; i < entries.size(); ++i)
        byId.emplace_back (entries[i].id, i);

    std::sort (byId.begin(), byId.end());
}

const ClapParameters::Entry* ClapParameters::find (clap_id id) const noexcept
{
    const auto it = std::lower_bound (byId.begin(), byId.end(), std::pair<clap_id, size_t> { id, 0 });
    return it != byId.end() && it->first == id ? &entries[it->second] : nullptr;
}

const ClapParameters::Entry* ClapParameters::find (const juce::AudioProcessorParameter& parameter) const noexcept
{
    const auto index = (size_t) parameter.getParameterIndex();

    if (index < entries.size() && entries[index].parameter == &parameter)
        return &entries[index];

    for (auto& entry : entries)
        if (entry.parameter == &parameter)
            return &entry;

    return nullptr;
}

bool ClapParameters::fillInfo (uint32_t index, clap_param_info& info) const noexcept
{
    const auto* entry = at (index);

    if (entry == nullptr)
        return false;

    auto& parameter = *entry->parameter;
    info = {};
    info.id = entry->id;
    info.cookie = nullptr;

    const bool stepped = isStepped (parameter, entry->range);
    const bool enumerated = parameter.isBoolean() || dynamic_cast<juce::AudioParameterChoice*> (&parameter) != nullptr;

    if (stepped)
        info.flags |= CLAP_PARAM_IS_STEPPED;
    if (enumerated)
        info.flags |= CLAP_PARAM_IS_ENUM;
    if (parameter.isAutomatable())
        info.flags |= CLAP_PARAM_IS_AUTOMATABLE;

    copyText (parameter.getName ((int) CLAP_NAME_SIZE - 1), info.name, sizeof (info.name));
    info.module[0] = 0;
    info.min_value = entry->range.start;
    info.max_value = entry->range.end;
    info.default_value = toPlain (*entry, parameter.getDefaultValue());
    return true;
}

double ClapParameters::toPlain (const Entry& entry, float normalised) noexcept
{
    return (double) entry.range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised));
}

float ClapParameters::toNormalised (const Entry& entry, double plain) noexcept
{
    if (! std::isfinite (plain))
        return entry.parameter->getValue();

    const auto clamped = juce::jlimit (entry.range.start, entry.range.end, (float) plain);
    return juce::jlimit (0.0f, 1.0f, entry.range.convertTo0to1 (clamped));
}

double ClapParameters::currentPlainValue (const Entry& entry) noexcept
{
    return toPlain (entry, entry.parameter->getValue());
}

juce::String ClapParameters::toText (const Entry& entry, double plain)
{
    auto text = entry.parameter->getText (toNormalised (entry, plain), 128);
    const auto label = entry.parameter->getLabel();
    return label.isEmpty() ? text : text + " " + label;
}

std::optional<double> ClapParameters::fromText (const Entry& entry, const juce::String& text)
{
    auto trimmed = text.trim();
    const auto label = entry.parameter->getLabel();

    if (label.isNotEmpty() && trimmed.endsWithIgnoreCase (label))
        trimmed = trimmed.dropLastCharacters (label.length()).trimEnd();

    if (trimmed.isEmpty())
        return std::nullopt;

    // Numeric parameters must parse as a number; the framework would otherwise read garbage as 0.
    const bool numeric = entry.parameter->getAllValueStrings().isEmpty() && ! entry.parameter->isBoolean();

    if (numeric && ! trimmed.containsAnyOf ("0123456789"))
        return std::nullopt;

    // A choice takes one of its own labels (or its index); anything else is refused, not read as
    // the first choice.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (entry.parameter))
    {
        auto index = choice->choices.indexOf (trimmed, true);

        if (index < 0 && trimmed.containsOnly ("0123456789") && trimmed.length() < 6
            && trimmed.getIntValue() < choice->choices.size())
            index = trimmed.getIntValue();

        if (index < 0)
            return std::nullopt;

        return toPlain (entry, choice->convertTo0to1 ((float) index));
    }

    return toPlain (entry, entry.parameter->getValueForText (trimmed));
}

void copyText (const juce::String& text, char* destination, size_t capacity) noexcept
{
    if (destination == nullptr || capacity == 0)
        return;

    const auto* utf8 = text.toRawUTF8();
    size_t length = std::strlen (utf8);

    if (length >= capacity)
    {
        length = capacity - 1;

        while (length > 0 && (((unsigned char) utf8[length]) & 0xc0) == 0x80)
            --length;
    }

    std::memcpy (destination, utf8, length);
    destination[length] = 0;
}
} // namespace jx::clap
