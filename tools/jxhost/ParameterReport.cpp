/*
 * Describes a plug-in's parameters in plain units and lays the result out as a text table or JSON.
 * describeParameters reads the live instance and fills one ParameterReport per listed parameter;
 * the two formatters work from those reports alone.
 */
#include "ParameterReport.h"

#include "PluginLoader.h"

namespace jx::host
{
// Judged from the values the plug-in reads, because not every format tells hosts about steps
// (VST3 shows integer parameters as continuous ones).
static juce::String kindOf (const juce::AudioProcessorParameter& parameter, double minimum, double maximum)
{
    // A two-step parameter that is not marked boolean counts as a switch only if it also reads
    // exactly 0 and 1 at its ends.
    if (parameter.isBoolean() || (parameter.getNumSteps() == 2 && juce::exactlyEqual (minimum, 0.0) && juce::exactlyEqual (maximum, 1.0)))
        return "bool";

    const auto whole = [] (double v) { return juce::exactlyEqual (v, std::round (v)); };

    if (whole (minimum) && whole (maximum) && maximum > minimum)
    {
        bool allWhole = true;

        // Whole ends alone do not prove an integer, so points between are read too. A linear 0 to
        // 10 control that shows decimals reads 1.3 at 0.13 and fails; text that cannot be read
        // counts as 0.5 and fails as well.
        for (const auto position : { 0.13f, 0.29f, 0.5f, 0.63f, 0.87f })
            allWhole = allWhole && whole (plainValue (parameter, position).value_or (0.5));

        if (allWhole)
            return "int";
    }

    return "float";
}

std::vector<ParameterReport> describeParameters (juce::AudioPluginInstance& instance)
{
    std::vector<ParameterReport> reports;

    for (const auto& entry : listParameters (instance))
    {
        auto& parameter = *entry.parameter;
        ParameterReport report;
        report.id = entry.id;
        report.name = parameter.getName (128);
        report.label = parameter.getLabel();
        report.normalisedValue = parameter.getValue();
        report.normalisedDefault = parameter.getDefaultValue();
        // Text that gives no number falls back to the normalised scale: 0 and 1 for the ends, the
        // normalised figure itself for default and value.
        report.minimum = plainValue (parameter, 0.0f).value_or (0.0);
        report.maximum = plainValue (parameter, 1.0f).value_or (1.0);
        report.defaultValue = plainValue (parameter, report.normalisedDefault).value_or (report.normalisedDefault);
        report.value = plainValue (parameter, report.normalisedValue).value_or (report.normalisedValue);
        report.valueText = parameter.getText (report.normalisedValue, 64);

        report.choices = choiceNames (parameter);

        if (! report.choices.isEmpty())
        {
            // A choice is reported by entry index instead of by what its text reads as. With three
            // entries last is 2, so a normalised 0.5 becomes index 1.
            const auto last = report.choices.size() - 1;
            report.minimum = 0.0;
            report.maximum = last;
            report.defaultValue = juce::roundToInt (report.normalisedDefault * (float) last);
            report.value = juce::roundToInt (report.normalisedValue * (float) last);
        }

        // Needs the choices and the range, so it comes after both. An int from -12 to 12 has 25
        // steps, both ends counted; a float gets 0.
        report.kind = report.choices.isEmpty() ? kindOf (parameter, report.minimum, report.maximum) : "choice";
        report.steps = report.kind == "choice" ? report.choices.size()
                     : report.kind == "bool" ? 2
                     : report.kind == "int"  ? (int) std::llround (report.maximum - report.minimum) + 1
                                             : 0;
        reports.push_back (report);
    }

    return reports;
}

static juce::String number (double value)
{
    // Enough digits for the ranges the plug-ins use, without float noise such as 0.9999999.
    auto text = juce::String (value, 4);

    // The check keeps a text without a point from losing real zeros, as 100 would become 1. With a
    // point, 0.2500 ends as 0.25 and 1.0000 as 1.
    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");

    // A tiny negative value such as -0.00001 rounds to -0.0000 and is trimmed to -0.
    return text == "-0" ? juce::String ("0") : text;
}

juce::String formatParameterTable (const std::vector<ParameterReport>& parameters)
{
    int idWidth = 2, nameWidth = 4;

    for (const auto& p : parameters)
    {
        idWidth = juce::jmax (idWidth, p.id.length());
        nameWidth = juce::jmax (nameWidth, p.name.length());
    }

    const auto column = [] (const juce::String& text, int width) { return text.paddedRight (' ', width + 2); };

    juce::String table = column ("id", idWidth) + column ("name", nameWidth)
                       + column ("kind", 6) + column ("range", 17) + column ("default", 9) + "value\n";

    for (const auto& p : parameters)
    {
        const auto range = number (p.minimum) + " .. " + number (p.maximum);
        // Bool and choice show the plug-in's text here, while the default column gives a number,
        // which for a choice is the entry index.
        auto value = (p.kind == "bool" || p.kind == "choice" ? p.valueText : number (p.value))
                   + (p.label.isNotEmpty() ? " " + p.label : juce::String());
        if (! p.choices.isEmpty())
            value << "  (" << p.choices.joinIntoString (" | ") << ")";

        table << column (p.id, idWidth) << column (p.name, nameWidth) << column (p.kind, 6)
              << column (range, 17) << column (number (p.defaultValue), 9) << value.trim() << "\n";
    }

    return table;
}

juce::var parametersToJson (const std::vector<ParameterReport>& parameters)
{
    juce::Array<juce::var> list;

    for (const auto& p : parameters)
    {
        auto object = std::make_unique<juce::DynamicObject>();
        object->setProperty ("id", p.id);
        object->setProperty ("name", p.name);
        object->setProperty ("kind", p.kind);
        object->setProperty ("label", p.label);
        object->setProperty ("min", p.minimum);
        object->setProperty ("max", p.maximum);
        object->setProperty ("default", p.defaultValue);
        object->setProperty ("defaultNormalised", p.normalisedDefault);
        object->setProperty ("value", p.value);
        object->setProperty ("valueNormalised", p.normalisedValue);
        object->setProperty ("text", p.valueText);
        object->setProperty ("steps", p.steps);

        // Readers must expect this key to be absent for other kinds.
        if (! p.choices.isEmpty())
            object->setProperty ("choices", p.choices);
        list.add (juce::var (object.release()));
    }

    return list;
}
} // namespace jx::host
