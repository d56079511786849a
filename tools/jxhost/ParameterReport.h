#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace jx::host
{
/** What a person needs to know about one parameter, in the parameter's own units. */
struct ParameterReport
{
    juce::String id, name, label, kind;   // kind: "bool", "int", "float" or "choice"
    juce::StringArray choices;            // entry names of a choice (its range is the index)
    double minimum = 0.0, maximum = 1.0, defaultValue = 0.0, value = 0.0;
    float normalisedValue = 0.0f, normalisedDefault = 0.0f;
    juce::String valueText;
    int steps = 0;                        // 0 for continuous parameters
};

std::vector<ParameterReport> describeParameters (juce::AudioPluginInstance& instance);

/** One line per parameter: id, name, range, default and current value. */
juce::String formatParameterTable (const std::vector<ParameterReport>& parameters);

juce::var parametersToJson (const std::vector<ParameterReport>& parameters);
} // namespace jx::host
