#pragma once

#include "ParameterHelpers.h"
#include "ParameterTable.h"

namespace jx
{
/**
    The audio thread's view of the parameters: one cached pointer to each parameter's plain
    value, in table order, read without any lookup by name.
*/
class ParameterValues
{
public:
    ParameterValues (const juce::AudioProcessorValueTreeState& tree, ParameterTable table);

    /** The plain value; the default while the parameter holds a value that is not finite. The
        hosts' entry steps refuse such values, but the framework stores whatever reaches it, and
        a NaN in an engine's state would outlive the parameter's next finite value. */
    float plain (ParamKey key) const noexcept
    {
        const auto value = values[key.index]->load (std::memory_order_relaxed);
        return std::isfinite (value) ? value : table[key.index].defaultValue;
    }

    /** A switch: on above 0.5. */
    bool on (ParamKey key) const noexcept { return isOn (plain (key)); }

    /** A whole number or choice index, rounded and held inside the parameter's range. */
    int index (ParamKey key) const noexcept
    {
        const auto& spec = table[key.index];
        return juce::jlimit ((int) spec.start, (int) spec.end, asInt (plain (key)));
    }

    /** A level in dB as a linear gain (0 at -100 dB or less). */
    float gain (ParamKey key) const noexcept { return (float) decibelsToGain ((double) plain (key)); }

    /** The parameter's plain value pointer, e.g. for code that keeps its own handle. */
    std::atomic<float>* pointer (ParamKey key) const noexcept { return values[key.index]; }

    ParameterTable getTable() const noexcept { return table; }

private:
    ParameterTable table;
    std::vector<std::atomic<float>*> values;
};

/** One parameter as the framework holds it, made from its table entry. */
std::unique_ptr<juce::RangedAudioParameter> makeParameter (const ParamSpec& spec);

/** The framework layout for a table, parameters in table order. */
ParameterLayout makeParameterLayout (ParameterTable table);

/** Adds the five parameters every unit plug-in shares: power, unit, pair, draw and chassis. */
void addUnitParameters (ParameterLayout& layout);

/** The labels of a choice, in order. */
juce::StringArray choiceLabels (const ParamSpec& spec);
} // namespace jx
