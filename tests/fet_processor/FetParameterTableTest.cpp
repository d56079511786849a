/*
 * Pins down the plug-in's public parameter list and how its values reach the engine. A static
 * table of rows, built by one small helper per parameter kind, is compared position by position
 * with the processor's own list; checkParameter tests what all kinds share and then branches on
 * the kind. Further tests set plain values through the harness and read them back as engine
 * settings, and check name, editor and tail length.
 */
#include "FetTestHarness.h"

#include <optional>

using namespace jx::fet;

namespace jx::test
{
namespace
{
enum class Kind { floating, boolean, integer, choice };

// One expected parameter. It stays an aggregate so that the helpers can fill it with a braced
// list, which makes the order of the fields matter: a new field in the middle would shift the
// values in each helper.
struct Row
{
    const char* id;
    const char* name;
    Kind kind;
    float start = 0.0f, end = 1.0f, interval = 0.0f;
    // Empty means a linear range; a value means a skewed one.
    std::optional<float> centre {};                                      // the value at mid-travel
    float defaultValue = 0.0f;                                          // plain value or choice index
    std::vector<const char*> choices {};
};

// Spelled out in the table so that a row without a skew says so instead of showing a bare pair of
// braces.
constexpr std::optional<float> linear {};

Row floating (const char* id, const char* name, float start, float end, float interval,
              std::optional<float> centre, float def)
{
    return { id, name, Kind::floating, start, end, interval, centre, def };
}

Row boolean (const char* id, const char* name, bool def)
{
    return { id, name, Kind::boolean, 0.0f, 1.0f, 1.0f, linear, def ? 1.0f : 0.0f };
}

Row integer (const char* id, const char* name, int start, int end, int def)
{
    return { id, name, Kind::integer, (float) start, (float) end, 1.0f, linear, (float) def };
}

Row choice (const char* id, const char* name, std::vector<const char*> labels, int def)
{
    // Choices are numbered from 0, so four labels give a range of 0 to 3. A braced list is
    // evaluated left to right, so the size is read before the labels are moved out.
    return { id, name, Kind::choice, 0.0f, (float) labels.size() - 1.0f, 1.0f, linear, (float) def, std::move (labels) };
}

// The order of the rows is part of the expectation, since row i is checked against parameter i.
// Inserting or moving a parameter in the processor needs the same change here.
const std::vector<Row>& expectedParameters()
{
    static const std::vector<Row> rows {
        floating ("input", "Input", -24.0f, 24.0f, 0.1f, linear, 0.0f),
        floating ("output", "Output", -24.0f, 24.0f, 0.1f, linear, 0.0f),
        choice ("model", "Model", { "FET 76", "Crush 760", "Germanium", "Precision" }, 0),
        choice ("rev", "Revision", { "Black (LN)", "Blue" }, 0),
        choice ("stage", "Output Stage", { "Class A", "Push-Pull", "Triode" }, 0),
        boolean ("r4", "Ratio 4", true),
        boolean ("r8", "Ratio 8", false),
        boolean ("r12", "Ratio 12", false),
        boolean ("r20", "Ratio 20", false),
        floating ("ratio", "Ratio", 1.0f, 20.0f, 0.1f, 5.0f, 4.0f),
        floating ("thresh", "Threshold", -60.0f, 0.0f, 0.1f, linear, -24.0f),
        floating ("attack", "Attack", 0.02f, 30.0f, 0.0f, 1.0f, 0.2f),
        boolean ("atkoff", "Attack Off", false),
        floating ("release", "Release", 25.0f, 3200.0f, 0.0f, 300.0f, 300.0f),
        boolean ("autorel", "Auto Release", false),
        floating ("bias", "Bias", -1.0f, 1.0f, 0.01f, linear, 0.0f),
        integer ("knee", "Comp Curve", 1, 6, 3),
        boolean ("dirty", "Dirty Comp", false),
        boolean ("limiter", "Peak Limiter", false),
        boolean ("gateon", "Gate On", false),
        choice ("gatemode", "Gate Mode", { "Expander 1:2", "Gate 1:20" }, 0),
        floating ("gatethresh", "Gate Threshold", -80.0f, -20.0f, 0.5f, linear, -50.0f),
        floating ("gaterel", "Gate Release", 25.0f, 5000.0f, 0.0f, 500.0f, 25.0f),
        floating ("schpf", "SC High-Pass", 0.0f, 300.0f, 1.0f, linear, 0.0f),
        boolean ("scemph", "SC Emphasis", false),
        boolean ("sclisten", "SC Listen", false),
        floating ("link", "Stereo Link", 0.0f, 100.0f, 1.0f, linear, 100.0f),
        boolean ("delta", "Delta Monitor", false),
        floating ("mix", "Mix", 0.0f, 100.0f, 0.1f, linear, 100.0f),
        floating ("drive", "Drive", 0.5f, 2.0f, 0.0f, 1.0f, 1.0f),
        boolean ("coloron", "Color", true),
        floating ("cal", "Drive Cal", 1.0f, 3.0f, 0.0f, 1.732f, 1.0f),
        choice ("autogain", "Autogain", { "Off", "Drive Comp", "Match Bypass" }, 0),
        boolean ("power", "Power", true),
        integer ("unit", "Unit", 1, 8, 1),
        floating ("pair", "Pair Drift", 0.0f, 1.0f, 0.0f, linear, 0.0f),
        floating ("draw", "Supply Draw", 0.5f, 2.0f, 0.0f, 1.0f, 1.0f),
        integer ("chassis", "Chassis Frame", 1, 4, 1),
    };
    return rows;
}

bool isSkewed (const Row& row)
{
    return row.centre.has_value();
}

float expectedSkew (const Row& row)
{
    if (! isSkewed (row))
        return 1.0f;

    // Solves proportion ^ skew = 0.5 for the skew, so that the centre value lands at mid-travel.
    // For "ratio", (5 - 1) / (20 - 1) = 0.2105 and log 0.5 / log 0.2105 = 0.445. The centre has to
    // lie strictly between start and end, or the logarithm is zero or undefined. All operands are
    // float, which selects the float overload of std::log.
    return std::log (0.5f) / std::log ((*row.centre - row.start) / (row.end - row.start));
}

// The ASSERT macros return from this function only, so a row that fails one is abandoned while the
// caller goes on to the next row.
void checkParameter (const Row& row, juce::AudioProcessorParameter* parameter)
{
    // Adds the id to each failure below, which would otherwise name just a line shared by all
    // rows.
    SCOPED_TRACE (row.id);

    auto* withId = dynamic_cast<juce::RangedAudioParameter*> (parameter);
    ASSERT_NE (withId, nullptr);
    EXPECT_EQ (withId->getParameterID(), row.id);
    // 100 is the maximum length of the returned text, well above the longest name in the table, so
    // nothing is cut off.
    EXPECT_EQ (withId->getName (100), row.name);
    EXPECT_EQ (withId->getVersionHint(), 1);
    EXPECT_TRUE (withId->getLabel().isEmpty());

    const auto& range = withId->getNormalisableRange();
    // Checked for all kinds: a boolean spans 0 to 1, a choice 0 to its last index.
    EXPECT_FLOAT_EQ (range.start, row.start);
    EXPECT_FLOAT_EQ (range.end, row.end);

    switch (row.kind)
    {
        case Kind::floating:
        {
            auto* p = dynamic_cast<juce::AudioParameterFloat*> (parameter);
            ASSERT_NE (p, nullptr);
            EXPECT_FLOAT_EQ (range.interval, row.interval);
            // Compared bit for bit. The same formula worked out in double and then rounded could
            // differ in the last place and fail here.
            EXPECT_TRUE (juce::exactlyEqual (range.skew, expectedSkew (row)))   // the single-precision formula
                << range.skew << " vs " << expectedSkew (row);
            EXPECT_FLOAT_EQ (p->get(), row.defaultValue);

            if (isSkewed (row))
            {
                // Checks the skew by its effect as well: half travel has to give the centre,
                // within a thousandth of the range, which is 0.019 for "ratio".
                EXPECT_NEAR (range.convertFrom0to1 (0.5f), *row.centre, 1.0e-3f * (row.end - row.start));
            }
            break;
        }
        case Kind::boolean:
        {
            auto* p = dynamic_cast<juce::AudioParameterBool*> (parameter);
            ASSERT_NE (p, nullptr);
            EXPECT_EQ (p->get(), row.defaultValue > 0.5f);
            break;
        }
        case Kind::integer:
        {
            auto* p = dynamic_cast<juce::AudioParameterInt*> (parameter);
            ASSERT_NE (p, nullptr);
            EXPECT_EQ (p->get(), (int) row.defaultValue);
            break;
        }
        case Kind::choice:
        {
            auto* p = dynamic_cast<juce::AudioParameterChoice*> (parameter);
            ASSERT_NE (p, nullptr);
            // Has to hold before the loop, which indexes the row's labels by the parameter's
            // count.
            ASSERT_EQ (p->choices.size(), (int) row.choices.size());

            for (int i = 0; i < p->choices.size(); ++i)
                EXPECT_EQ (p->choices[i], row.choices[(size_t) i]);

            EXPECT_EQ (p->getIndex(), (int) row.defaultValue);
            break;
        }
    }
}
} // namespace

TEST (FetParameters, MatchTheTableInOrder)
{
    FetHarness harness;
    const auto& parameters = harness.processor.getParameters();
    const auto& rows = expectedParameters();

    // Stops the test on a length mismatch, because the loop below uses one index for both lists.
    ASSERT_EQ (parameters.size(), (int) rows.size());

    for (size_t i = 0; i < rows.size(); ++i)
        checkParameter (rows[i], parameters[(int) i]);
}

TEST (FetParameters, PlainValuesReachTheEngineSettings)
{
    FetHarness harness;
    harness.set ("model", 2.0f);
    harness.set ("stage", 1.0f);
    harness.set ("rev", 1.0f);
    harness.set ("r4", 0.0f);
    harness.set ("r20", 1.0f);
    harness.set ("knee", 6.0f);
    harness.set ("gatemode", 1.0f);
    harness.set ("thresh", -31.5f);
    harness.set ("schpf", 90.0f);
    harness.set ("coloron", 0.0f);

    // Read without a prepare call: the settings come from the parameters alone.
    const auto s = harness.processor.readSettings();
    EXPECT_EQ (s.model, 2);
    EXPECT_EQ (s.stage, 1);
    // A two-way choice arrives as a bool, with index 1 as true; "gatemode" works the same way.
    EXPECT_TRUE (s.rev);
    EXPECT_FALSE (s.r4);
    EXPECT_TRUE (s.r20);
    EXPECT_EQ (s.knee, 6);
    EXPECT_TRUE (s.gatemode);
    // The value travels as a normalised float, here (-31.5 + 60) / 60 = 0.475, so a small rounding
    // error is allowed.
    EXPECT_NEAR (s.thresh, -31.5, 1.0e-4);
    EXPECT_NEAR (s.schpf, 90.0, 1.0e-4);
    EXPECT_FALSE (s.coloron);
}

TEST (FetParameters, IdentityOfThePlugin)
{
    FetHarness harness;
    EXPECT_EQ (harness.processor.getName(), "JX FET");
    EXPECT_TRUE (harness.processor.hasEditor());
    EXPECT_EQ (harness.processor.getTailLengthSeconds(), 0.0);
}
} // namespace jx::test
