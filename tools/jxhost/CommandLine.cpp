/*
 * Sorts a command's arguments into positionals, options, assignments and flags in one pass, and
 * turns option text into checked positive numbers. Parsing stops at the first bad option and
 * leaves what it gathered so far in the result, so callers must look at the error before using the
 * rest.
 */
#include "CommandLine.h"

namespace jx::host
{
CommandLine CommandLine::parse (const juce::StringArray& arguments,
                                const juce::StringArray& valueOptions,
                                const juce::StringArray& flagOptions)
{
    CommandLine result;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        if (! argument.startsWith ("--"))
        {
            result.positional.add (argument);
            continue;
        }

        if (flagOptions.contains (argument))
        {
            result.flags.addIfNotAlreadyThere (argument);
            continue;
        }

        if (argument == "--set" || valueOptions.contains (argument))
        {
            if (i + 1 >= arguments.size())
            {
                result.error = argument + " needs a value";
                return result;
            }

            // Takes the next argument whatever it looks like, so a value may itself start with
            // "--"; the increment keeps the loop from reading it again.
            const auto& value = arguments[++i];

            if (argument == "--set")
                result.assignments.add (value);
            else
                result.options.set (argument, value);

            continue;
        }

        result.error = "unknown option " + argument;
        return result;
    }

    return result;
}

std::optional<int> parsePositiveInt (const juce::String& text)
{
    const auto trimmed = text.trim();

    // Nine digits at most, so 999999999 still fits an int; signs and fractions are refused.
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789") || trimmed.length() > 9)
        return std::nullopt;

    const auto value = trimmed.getIntValue();
    return value > 0 ? std::optional<int> (value) : std::nullopt;
}

std::optional<double> parsePositiveNumber (const juce::String& text)
{
    const auto trimmed = text.trim();

    // No minus sign is let through, so "0.001" passes but "1e-3" does not.
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.eE+") || ! trimmed.containsAnyOf ("0123456789"))
        return std::nullopt;

    const auto value = trimmed.getDoubleValue();
    return std::isfinite (value) && value > 0.0 ? std::optional<double> (value) : std::nullopt;
}
} // namespace jx::host
