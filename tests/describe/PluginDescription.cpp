#include "PluginDescription.h"

#include "shell/editor/ParameterRelays.h"
#include "shell/processor/StateProcessor.h"

#include <charconv>

namespace jx::test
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

juce::var describeParameters (StateProcessor& processor)
{
    auto& tree = processor.getParameterTree();
    const ParameterRelays relays (tree);
    juce::Array<juce::var> parameters;

    for (const auto& id : relays.ids())
        parameters.add (describeParameter (*tree.getParameter (id), relayKind (relays, id)));

    return parameters;
}

juce::var describePresets (const PresetTable* presets)
{
    juce::Array<juce::var> described;

    if (presets == nullptr)
        return described;

    for (const auto& preset : *presets)
    {
        juce::Array<juce::var> values;

        for (const auto& [id, value] : preset.values)
            values.add (juce::Array<juce::var> { id, shortest (value) });

        described.add (object ({ { "name", preset.name }, { "values", values } }));
    }

    return described;
}
} // namespace

juce::var describePlugin (const RegisteredPlugin& plugin)
{
    std::unique_ptr<juce::AudioProcessor> processor (plugin.create());
    auto* stateProcessor = dynamic_cast<StateProcessor*> (processor.get());

    if (stateProcessor == nullptr)
        return {};

    return object ({
        { "name", juce::String (plugin.name) },
        { "displayName", plugin.displayName },
        { "tag", plugin.tag },
        { "testOnly", plugin.testOnly },
        { "servedDir", plugin.servedDir.getFullPathName() },
        { "conformanceFile", plugin.conformanceFile.getFullPathName() },
        { "parameters", describeParameters (*stateProcessor) },
        { "presets", describePresets (plugin.presets != nullptr ? plugin.presets() : nullptr) },
        { "presetKeepList", defaultPresetKeepList() },
    });
}
} // namespace jx::test
