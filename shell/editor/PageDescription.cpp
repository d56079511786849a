#include "PageDescription.h"

#include "ParameterRelays.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace jx
{
namespace
{
// Parameters hold floats: written in their shortest form, 0.2f reads 0.2 and not 0.200000003.
double shortest (float value)
{
    char text[32] {};
    std::to_chars (std::begin (text), std::end (text) - 1, value);
    return std::strtod (text, nullptr);
}

// The default as it was declared: the shortest decimal the parameter stores as its default. The
// plain value read back through a skewed range is a few ulps off (0.20000002 for 0.2).
double plainDefault (const juce::RangedAudioParameter& parameter)
{
    const auto range = parameter.getNormalisableRange();
    const auto normalised = parameter.getDefaultValue();
    const auto readBack = parameter.convertFrom0to1 (normalised);

    for (int digits = 1; digits < 9; ++digits)
    {
        const auto candidate = std::strtod (juce::String::formatted ("%.*g", digits, (double) readBack).toRawUTF8(), nullptr);

        // Inside the range only: below its start, every candidate maps to 0 too.
        if (candidate >= range.start && candidate <= range.end
            && juce::exactlyEqual (parameter.convertTo0to1 ((float) candidate), normalised))
            return candidate;
    }

    return shortest (readBack);
}

juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* result = new juce::DynamicObject();

    for (const auto& [key, value] : properties)
        result->setProperty (key, value);

    return result;
}

// The relay the editor makes for a parameter (ParameterRelays decides, as in the editor).
juce::String relayKind (const ParameterRelays& relays, const juce::String& id)
{
    if (relays.findToggle (id) != nullptr)
        return "toggle";

    if (relays.findCombo (id) != nullptr)
        return "combo";

    return "slider";
}

juce::var describeParameter (const juce::RangedAudioParameter& parameter, const juce::String& relay)
{
    const auto range = parameter.getNormalisableRange();
    auto description = object ({
        { "id", parameter.getParameterID() },
        { "name", parameter.getName (100) },
        { "label", parameter.getLabel() },
        { "index", parameter.getParameterIndex() },
        { "relay", relay },
        { "start", shortest (range.start) },
        { "end", shortest (range.end) },
        { "interval", shortest (range.interval) },
        { "skew", shortest (range.skew) },
        { "default", plainDefault (parameter) },
    });

    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
        description.getDynamicObject()->setProperty ("choices", choice->choices);

    return description;
}

juce::var describeParameters (juce::AudioProcessorValueTreeState& tree)
{
    const ParameterRelays relays (tree);
    juce::Array<juce::var> parameters;

    for (const auto& id : relays.ids())
        parameters.add (describeParameter (*tree.getParameter (id), relayKind (relays, id)));

    return parameters;
}

juce::var describePresets (const PresetTable& presets)
{
    juce::Array<juce::var> described;

    for (const auto& preset : presets)
    {
        juce::Array<juce::var> values;

        for (const auto& [id, value] : preset.values)
            values.add (juce::Array<juce::var> { id, shortest (value) });

        described.add (object ({ { "name", preset.name }, { "values", values } }));
    }

    return described;
}
} // namespace

juce::var describeForPage (juce::AudioProcessorValueTreeState& tree, const PresetTable& presets,
                           const juce::StringArray& presetKeepList)
{
    return object ({
        { "parameters", describeParameters (tree) },
        { "presets", describePresets (presets) },
        { "presetKeepList", presetKeepList },
    });
}

std::string withPageDescription (const std::string& markup, const juce::var& description)
{
    // '<' only occurs inside JSON strings, where \u003c reads the same: no "</script" can end it.
    const auto json = juce::JSON::toString (description, juce::JSON::FormatOptions {}
                                                             .withSpacing (juce::JSON::Spacing::none)
                                                             .withEncoding (juce::JSON::Encoding::ascii))
                          .replace ("<", "\\u003c");
    const auto script = "<script>window.jxPluginDescription = " + json.toStdString() + ";</script>\n";

    auto lower = markup;
    std::transform (lower.begin(), lower.end(), lower.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    const auto at = std::min (lower.find ("<script"), markup.size());
    return markup.substr (0, at) + script + markup.substr (at);
}
} // namespace jx
