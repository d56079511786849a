#pragma once

#include <juce_core/juce_core.h>

namespace jx::host
{
/** Positional arguments and "--name value" / "--flag" options of one command line. */
struct CommandLine
{
    juce::StringArray positional;
    juce::StringPairArray options;       // last value wins
    juce::StringArray assignments;       // every "--set id=value", in order
    juce::StringArray flags;
    juce::String error;

    /** `valueOptions` take a value; `flagOptions` stand alone; anything else starting with "--"
        is an error. */
    static CommandLine parse (const juce::StringArray& arguments,
                              const juce::StringArray& valueOptions,
                              const juce::StringArray& flagOptions);

    bool has (const juce::String& option) const { return options.containsKey (option) || flags.contains (option); }
    juce::String get (const juce::String& option) const { return options[option]; }
};

/** A whole positive number, or nothing. */
std::optional<int> parsePositiveInt (const juce::String& text);

/** A positive finite number, or nothing. */
std::optional<double> parsePositiveNumber (const juce::String& text);
} // namespace jx::host
