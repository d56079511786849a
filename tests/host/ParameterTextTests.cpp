/*
 * Checks the conversion between typed text and parameter values, in both directions, along with
 * the lookup of choice names and the matching of parameter IDs. Each test that needs parameters
 * builds its own ParameterOwner, so no change leaks from one test to the next. Within a table the
 * rows share one owner and run in order.
 */
#include "ParameterOwner.h"
#include "PluginLoader.h"

#include <gtest/gtest.h>

namespace jx::host::test
{
using jx::test::ParameterOwner;

TEST (ParameterText, SetsValuesInTheParametersOwnUnits)
{
    ParameterOwner owner;

    // Row order matters where a value is set twice: power starts on, so "off" has to move it
    // before "ON" can show that it switches back.
    const struct
    {
        juce::AudioProcessorParameter* parameter;
        const char* text;
        double plain;            // the value the parameter must read afterwards
    } cases[] = {
        { owner.gain,  "-6",        -6.0 },
        { owner.gain,  "-6 dB",     -6.0 },
        { owner.gain,  " 12.5 ",    12.5 },
        { owner.gain,  "100",       24.0 },   // clamped to the range
        { owner.draw,  "1.5",        1.5 },
        { owner.unit,  "3",          3.0 },
        { owner.power, "off",        0.0 },
        { owner.power, "ON",         1.0 },
        { owner.power, "1",          1.0 },
        { owner.model, "Germanium",  2.0 },
        { owner.model, "crush 760",  1.0 },
        { owner.model, "0",          0.0 },   // an index
        { owner.mains, "50",         1.0 },   // the number a name starts with
        { owner.mains, "60 Hz",      0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.parameter->getName (32) + " = '" + c.text + "'");
        ASSERT_TRUE (setPlainValue (*c.parameter, c.text));

        // A choice has no plain value, so it is compared by index. For the others a missing value
        // becomes NaN, which no tolerance accepts, so the check fails.
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (c.parameter))
            EXPECT_EQ (choice->getIndex(), (int) c.plain);
        else
            EXPECT_NEAR (plainValue (*c.parameter, c.parameter->getValue()).value_or (NAN), c.plain, 1.0e-4);
    }
}

TEST (ParameterText, RefusesTextThatIsNoValue)
{
    ParameterOwner owner;

    // The model has three names, so 7 is past the last index and 1.5 lies between two. 1e999 is
    // too large for a double.
    const struct
    {
        juce::AudioProcessorParameter* parameter;
        const char* text;
    } cases[] = {
        { owner.gain,  "" },
        { owner.gain,  "loud" },
        { owner.gain,  "nan" },
        { owner.gain,  "1e999" },
        { owner.gain,  "--3" },
        { owner.power, "maybe" },
        { owner.model, "Tube" },
        { owner.model, "7" },
        { owner.model, "1.5" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.parameter->getName (32) + " = '" + c.text + "'");
        const auto before = c.parameter->getValue();
        EXPECT_FALSE (setPlainValue (*c.parameter, c.text));
        EXPECT_EQ (c.parameter->getValue(), before) << "a refused value must change nothing";
    }
}

TEST (ParameterText, ReadsPlainValuesAndChoiceNames)
{
    ParameterOwner owner;

    // The skew is a rounded figure, so the centre lands close to 1.0 and not exactly on it.
    EXPECT_NEAR (plainValue (*owner.draw, 0.5f).value_or (NAN), 1.0, 1.0e-3) << "the knob's centre";
    EXPECT_EQ (plainValue (*owner.power, 0.0f), 0.0);
    EXPECT_EQ (plainValue (*owner.unit, 1.0f), 8.0);
    EXPECT_FALSE (plainValue (*owner.model, 0.0f).has_value());

    EXPECT_EQ (choiceNames (*owner.model), juce::StringArray ({ "FET 76", "Crush 760", "Germanium" }));
    EXPECT_EQ (choiceNames (*owner.mains), juce::StringArray ({ "60 Hz", "50 Hz" }));
    EXPECT_EQ (choiceNames (*owner.corner), juce::StringArray ({ "Off", "60 Hz", "100 Hz" }))
        << "rising numbers after a switch word are still choices";
    EXPECT_TRUE (choiceNames (*owner.power).isEmpty()) << "a switch is no choice";
    EXPECT_TRUE (choiceNames (*owner.gain).isEmpty());
}

TEST (ParameterText, MatchesHostIdsToThePluginsIds)
{
    EXPECT_TRUE (hostIdMatches ("draw", "draw"));
    // A VST3 host knows a parameter by a number hashed from its string ID, so that number written
    // as text has to match too.
    EXPECT_TRUE (hostIdMatches (juce::String (juce::VST3ClientExtensions::convertJuceParameterId ("draw", true)), "draw"));
    EXPECT_FALSE (hostIdMatches (juce::String (juce::VST3ClientExtensions::convertJuceParameterId ("draw", true)), "drive"));
    EXPECT_FALSE (hostIdMatches ("12", "draw"));
}
} // namespace jx::host::test
