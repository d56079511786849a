/*
 * Turns table rows into framework parameters and later finds their live values by the same IDs.
 * makeParameterLayout sends each row through makeParameter, which picks the class by kind; once a
 * tree has been built from that layout, the ParameterValues constructor caches one pointer per
 * row.
 */
#include "ParameterValues.h"

namespace jx
{
namespace
{
juce::String text (std::string_view s)
{
    return juce::String::fromUTF8 (s.data(), (int) s.size());
}
} // namespace

// The table is kept as a span, so its rows must outlive this object.
ParameterValues::ParameterValues (const juce::AudioProcessorValueTreeState& tree, ParameterTable parameterTable)
    : table (parameterTable)
{
    values.reserve (table.size());

    for (const auto& spec : table)
    {
        auto* value = tree.getRawParameterValue (text (spec.id));
        // A table that does not match the layout it made is a programming error.
        jassert (value != nullptr);
        // One entry per row, in table order, lets a ParamKey's index serve both values and table.
        values.push_back (value);
    }
}

juce::StringArray choiceLabels (const ParamSpec& spec)
{
    // Labels such as "Off|Low|High" give three entries with indices 0 to 2, matching the end value
    // choiceParam counts from the separators.
    return juce::StringArray::fromTokens (text (spec.choices), "|", {});
}

std::unique_ptr<juce::RangedAudioParameter> makeParameter (const ParamSpec& spec)
{
    const auto id = text (spec.id);
    const auto name = text (spec.name);

    switch (spec.kind)
    {
        case ParamKind::boolean:
            return makeBoolParameter (id, name, spec.defaultValue > 0.5f);

        case ParamKind::integer:
            return std::make_unique<juce::AudioParameterInt> (juce::ParameterID { id, 1 }, name, (int) spec.start,
                                                              (int) spec.end, (int) spec.defaultValue);

        case ParamKind::choice:
            return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, choiceLabels (spec),
                                                                 (int) spec.defaultValue);

        case ParamKind::floating:
            break;
    }

    // Only floating rows get this far; centre is read only when skewed is set.
    return makeFloatParameter (id, name,
                               spec.skewed ? centredRange (spec.start, spec.end, spec.interval, spec.centre)
                                           : juce::NormalisableRange<float> { spec.start, spec.end, spec.interval },
                               spec.defaultValue);
}

ParameterLayout makeParameterLayout (ParameterTable table)
{
    ParameterLayout layout;

    for (const auto& spec : table)
        layout.add (makeParameter (spec));

    return layout;
}

void addUnitParameters (ParameterLayout& layout)
{
    for (const auto& spec : unitParameters)
        layout.add (makeParameter (spec));
}
} // namespace jx
