/*
 * Checks each plug-in's live parameters against its golden table, against the relays its editor
 * builds, and against the values its factory presets carry. The golden test walks the processor's
 * list and the table in step and hands each pair to checkParameter, which compares identity and
 * kind, lets checkRange compare the travel, then compares the default and current values. Pairs
 * are made by index, so the order of the parameters is part of what is tested. Each test builds
 * its own PluginInstance.
 */
#include "ConformanceTest.h"

#include "shell/editor/ParameterRelays.h"

namespace jx::test
{
namespace
{
using Kind = GoldenParameter::Kind;

// A null parameter gives false for every kind, since a dynamic_cast of null is null.
bool hasKind (juce::AudioProcessorParameter* parameter, Kind kind)
{
    switch (kind)
    {
        case Kind::floating: return dynamic_cast<juce::AudioParameterFloat*> (parameter) != nullptr;
        case Kind::boolean:  return dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr;
        case Kind::integer:  return dynamic_cast<juce::AudioParameterInt*> (parameter) != nullptr;
        case Kind::choice:   return dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr;
    }

    return false;
}

// Tolerances scale with the span, so wide and narrow ranges are held to the same precision: from
// 20 to 20000 the ends may be off by about 0.02, from 0 to 1 by a millionth.
void checkRange (const GoldenParameter& golden, const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    const auto span = golden.end - golden.start;
    EXPECT_NEAR (range.start, golden.start, 1.0e-6 * span);
    EXPECT_NEAR (range.end, golden.end, 1.0e-6 * span);
    EXPECT_NEAR (range.interval, golden.interval, 1.0e-6 * span);

    // A range with a centre is skewed, so only its ends and its middle are pinned. The return
    // keeps it away from the linear check below, which it would fail.
    if (golden.centre)
    {
        EXPECT_NEAR (range.convertFrom0to1 (0.5f), *golden.centre, 1.0e-3 * span) << "not at mid-travel";
        return;
    }

    // Without a centre the travel is linear (up to the interval's grid).
    const auto grid = 0.5 * golden.interval + 1.0e-5 * span;

    // A range that snaps may land up to half an interval off the straight line. From 0 to 10 in
    // steps of 1, travel 0.25 means 2.5, and both 2 and 3 pass with a tolerance of 0.5001.
    for (const float travel : { 0.1f, 0.25f, 0.5f, 0.75f, 0.9f })
        EXPECT_NEAR (range.convertFrom0to1 (travel), golden.start + travel * span, grid) << "at travel " << travel;
}

// A failed ASSERT leaves only this function, so the calling loop still goes on to the next
// parameter.
void checkParameter (const GoldenParameter& golden, juce::AudioProcessorParameter* parameter)
{
    SCOPED_TRACE (golden.id);

    auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
    ASSERT_NE (ranged, nullptr);
    EXPECT_EQ (ranged->getParameterID(), golden.id);
    EXPECT_EQ (ranged->getName (100), golden.name);
    EXPECT_TRUE (hasKind (parameter, golden.kind)) << "not a parameter of the golden kind";

    checkRange (golden, *ranged);

    // Floating values pass through the 0 to 1 form and back, which rounds; the other kinds hold
    // whole steps and must match exactly.
    const auto tolerance = golden.kind == Kind::floating ? 1.0e-4 * (golden.end - golden.start) : 0.0;
    EXPECT_NEAR (ranged->convertFrom0to1 (ranged->getDefaultValue()), golden.defaultValue, tolerance) << "default";
    EXPECT_NEAR (ranged->convertFrom0to1 (ranged->getValue()), golden.defaultValue, tolerance) << "initial value";

    // A choice's value is an index into this list, so the order of the entries counts as well as
    // their text.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
    {
        EXPECT_EQ (choice->choices, golden.choices);
    }
}
} // namespace

class ParameterTest : public PluginTest {};

TEST_P (ParameterTest, MatchTheGoldenTableInOrder)
{
    const PluginInstance instance { plugin() };
    const auto& parameters = instance.processor->getParameters();
    const auto& golden = spec().parameters;

    // Stops the test on a count mismatch, because one missing entry would shift every later pair
    // and bury the cause.
    ASSERT_EQ (parameters.size(), (int) golden.size());

    for (size_t i = 0; i < golden.size(); ++i)
        checkParameter (golden[i], parameters[(int) i]);

    EXPECT_EQ (instance.processor->getName(), plugin().displayName);
    EXPECT_EQ (instance.unit() != nullptr, spec().isUnit) << "a unit's table holds the unit parameters";
}

TEST_P (ParameterTest, EditorRelaysEveryParameterByItsKind)
{
    const PluginInstance instance { plugin() };
    auto* stateProcessor = dynamic_cast<StateProcessor*> (instance.processor.get());
    ASSERT_NE (stateProcessor, nullptr);

    const ParameterRelays relays (stateProcessor->getParameterTree());
    juce::StringArray ids;

    for (auto* parameter : instance.processor->getParameters())
    {
        // A cast to a reference throws on a mismatch instead of giving null, so a parameter
        // without an ID cannot slip by.
        const auto id = dynamic_cast<juce::RangedAudioParameter&> (*parameter).getParameterID();
        ids.add (id);

        if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
        {
            EXPECT_NE (relays.findToggle (id), nullptr) << id;
        }
        else if (dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr)
        {
            EXPECT_NE (relays.findCombo (id), nullptr) << id;
        }
        else
        {
            EXPECT_NE (relays.findSlider (id), nullptr) << id;
        }
    }

    // The lookups above would miss a relay that belongs to no parameter, or relays in another
    // order; comparing the whole list catches both.
    EXPECT_EQ (relays.ids(), ids);
}

TEST_P (ParameterTest, FactoryPresetsSetOnlyRealParametersWithinTheirRanges)
{
    const auto* presets = plugin().presets();

    if (presets == nullptr)
        GTEST_SKIP() << plugin().name << " has no factory presets";

    const PluginInstance instance { plugin() };
    juce::StringArray names;

    for (const auto& preset : *presets)
    {
        SCOPED_TRACE (preset.name);
        EXPECT_TRUE (preset.name.isNotEmpty());
        EXPECT_FALSE (names.contains (preset.name)) << "two presets of one name";
        names.add (preset.name);

        for (const auto& [id, value] : preset.values)
        {
            auto* parameter = instance.host.parameter (id);
            // An unknown id ends the whole test, since the lines below dereference the parameter.
            ASSERT_NE (parameter, nullptr) << "no parameter " << id;

            const auto& range = parameter->getNormalisableRange();
            EXPECT_GE (value, range.start) << id;
            EXPECT_LE (value, range.end) << id;

            // Preset values are in plain units, not 0 to 1, so a boolean, integer or choice must
            // be a whole number: 2.5 rounds to 3 and fails.
            if (dynamic_cast<juce::AudioParameterFloat*> (parameter) == nullptr)
            {
                EXPECT_EQ (value, std::round (value)) << id << " takes whole steps";
            }
        }
    }
}

JX_INSTANTIATE_FOR_EVERY_PLUGIN (ParameterTest);
} // namespace jx::test
