/*
 * Checks the clamp's parameter table and how the processor turns parameters into the controls of
 * each slot. The table tests compare ids, names and ranges with the compressor slot family row by
 * row. The others set parameters through a fresh harness and read the result back with
 * controls(slot), which combines a slot's own values with the shared ones and the rail passed in.
 */
#include "ClampTestHarness.h"

namespace jx::test
{
namespace
{
using clamp::parameterTable;
using strip::compSlotParameters;

constexpr std::size_t numGlobals = 15;
// Slots follow the globals in blocks of equal size: slot A starts at row 15, slot B at 70 and slot
// C at 125, and the table ends at 15 + 3 * 55 = 180 rows.
constexpr std::size_t rowsPerSlot = 55;

// Compares all that defines a parameter's scale and default. Id and name are left out because the
// slot prefix makes them differ.
bool sameRange (const ParamSpec& a, const ParamSpec& b)
{
    // Neither value being less than the other is exact equality for ordinary numbers, with no
    // tolerance.
    const auto same = [] (float x, float y) { return ! (x < y) && ! (y < x); };
    return a.kind == b.kind && same (a.start, b.start) && same (a.end, b.end) && same (a.interval, b.interval)
           && a.skewed == b.skewed && same (a.centre, b.centre) && same (a.defaultValue, b.defaultValue)
           && a.choices == b.choices;
}
} // namespace

TEST (ClampParameters, EachSlotHoldsItsOwnRowsThenTheCompressorSlotFamilyUnderItsPrefix)
{
    // Fatal, because the loops below index the table by these offsets.
    ASSERT_EQ (parameterTable.size(), numGlobals + 3 * rowsPerSlot);

    const std::array<std::string, 3> ids { "c1", "c2", "c3" };
    const std::array<std::string, 3> names { "Slot A ", "Slot B ", "Slot C " };

    for (std::size_t slot = 0; slot < 3; ++slot)
    {
        const auto first = numGlobals + slot * rowsPerSlot;
        const std::array<std::pair<const char*, const char*>, 4> own {
            { { "in", "In" }, { "model", "Model" }, { "drive", "Input" }, { "makeup", "Makeup" } }
        };

        for (std::size_t r = 0; r < own.size(); ++r)
        {
            EXPECT_EQ (std::string (parameterTable[first + r].id), ids[slot] + own[r].first);
            EXPECT_EQ (std::string (parameterTable[first + r].name), names[slot] + own[r].second);
        }

        for (std::size_t r = 0; r < compSlotParameters.size(); ++r)
        {
            // The family's rows follow the slot's four own rows, so slot B's first one is row 70 +
            // 4 = 74.
            const auto& row = parameterTable[first + own.size() + r];
            const auto& engine = compSlotParameters[r];
            EXPECT_EQ (std::string (row.id), ids[slot] + std::string (engine.id));
            EXPECT_EQ (std::string (row.name), names[slot] + std::string (engine.name));
            EXPECT_TRUE (sameRange (row, engine)) << row.id << " differs from the strip's " << engine.id;
        }
    }
}

TEST (ClampParameters, GlobalsThatDifferFromTheOtherUnitsKeepTheirOwnRanges)
{
    // The three slots load the supply more than one unit does, so "draw" reaches further.
    struct Case { const char* id; float start, end, interval; };
    const Case cases[] {
        { "input", -24.0f, 24.0f, 0.1f },
        { "output", -24.0f, 24.0f, 0.1f },
        { "pair", 0.0f, 1.0f, 0.01f },
        { "draw", 0.25f, 4.0f, 0.01f },
    };

    ClampHarness h;
    for (const auto& c : cases)
    {
        // The cast gives null for a parameter of another type as well as for a missing one.
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (h.host.parameter (c.id));
        ASSERT_NE (p, nullptr) << c.id;
        EXPECT_FLOAT_EQ (p->range.start, c.start) << c.id;
        EXPECT_FLOAT_EQ (p->range.end, c.end) << c.id;
        EXPECT_FLOAT_EQ (p->range.interval, c.interval) << c.id;
        // A skew of 1 means the range is linear.
        EXPECT_FLOAT_EQ (p->range.skew, 1.0f) << c.id;
    }
}

TEST (ClampParameters, AFreshInstanceRunsFetThenOptoWithTheVcaSlotSwitchedOut)
{
    ClampHarness h;

    const auto a = h.controls (0), b = h.controls (1), c = h.controls (2);
    EXPECT_EQ (a.model, strip::CompSlot::fetEngine);
    EXPECT_TRUE (a.in);
    EXPECT_EQ (b.model, strip::CompSlot::optoEngine);
    EXPECT_TRUE (b.in);
    EXPECT_EQ (c.model, strip::CompSlot::vcaEngine);
    EXPECT_FALSE (c.in);

    EXPECT_EQ (h.host.get ("order"), 0.0f);
    EXPECT_EQ (h.host.get ("mix"), 100.0f);
    EXPECT_EQ (h.host.get ("autogain"), 0.0f);
    EXPECT_EQ (h.host.get ("power"), 1.0f);
    // The version is a property of the state tree itself, not a parameter, and is present before
    // anything has been saved.
    EXPECT_EQ (h.processor.getParameterTree().state["stateSchemaVersion"], juce::var (1));
}

TEST (ClampParameters, StoredEngineValuesReadAsTheNearestEngine)
{
    struct Case { float stored; int engine; };
    // 1.4 lies between two engines and must read as 1, the nearer one.
    for (const auto& c : { Case { 2.0f, 2 }, Case { 3.0f, 3 }, Case { 1.4f, 1 }, Case { 0.0f, 0 } })
    {
        ClampHarness h;
        // A stored session holds the plain value, which reaches the tree as it is.
        h.processor.getParameterTree().getParameterAsValue ("c2model") = c.stored;
        EXPECT_EQ (h.controls (1).model, c.engine) << c.stored;
    }
}

TEST (ClampParameters, EachSlotReadsOnlyItsOwnParametersAndTheSharedOnes)
{
    ClampHarness h;
    // Read before slot C is touched, to serve as the reference for the comparison below.
    const auto freshA = h.controls (0), freshB = h.controls (1);

    // Every one of slot C's parameters moved to the far end of its range.
    for (auto* p : h.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged->getParameterID().startsWith ("c3"))
            ranged->setValueNotifyingHost (ranged->getDefaultValue() < 0.5f ? 1.0f : 0.0f);

    // Each slot's earlier reading is paired with a new one. The fields compared include settings
    // of all four engines as well as the model and the switch.
    for (const auto& [fresh, now] : { std::pair { freshA, h.controls (0) }, std::pair { freshB, h.controls (1) } })
    {
        EXPECT_EQ (now.model, fresh.model);
        EXPECT_EQ (now.in, fresh.in);
        EXPECT_FLOAT_EQ (now.optopeakreduction, fresh.optopeakreduction);
        EXPECT_EQ (now.mutimeconst, fresh.mutimeconst);
        EXPECT_FLOAT_EQ (now.fetthresh, fresh.fetthresh);
        EXPECT_EQ (now.fetr20, fresh.fetr20);
        EXPECT_FLOAT_EQ (now.vcathresh, fresh.vcathresh);
        EXPECT_EQ (now.vcacell, fresh.vcacell);
        EXPECT_FLOAT_EQ (now.vcasymmetry, fresh.vcasymmetry);
    }
    // Shows that the loop really moved slot C: its threshold went to the low end of its range.
    // Without this, unchanged slots A and B would prove nothing.
    EXPECT_FLOAT_EQ (h.controls (2).fetthresh, -60.0f);

    // The shared ones reach every slot, with the rail the caller hands over.
    h.set ("cal", 2.0f);
    h.set ("unit", 5.0f);
    h.set ("pair", 0.5f);
    for (int slot = 0; slot < 3; ++slot)
    {
        // The rail is an argument of the call, unlike the other three, which come from parameters.
        const auto c = h.controls (slot, 0.7f);
        EXPECT_FLOAT_EQ (c.cal, 2.0f);
        EXPECT_EQ (c.unit, 5);
        EXPECT_FLOAT_EQ (c.pair, 0.5f);
        EXPECT_FLOAT_EQ (c.rail, 0.7f);
    }
}

TEST (ClampParameters, EcoQualityRunsAtFullQualityWhileRenderingOffline)
{
    ClampHarness h;
    h.set ("quality", 0.0f);
    EXPECT_FALSE (h.controls (0).quality);

    // The parameter stays at 0; only the rendering mode changes, and that alone must turn full
    // quality on.
    h.processor.setNonRealtime (true);
    EXPECT_TRUE (h.controls (0).quality);
}
} // namespace jx::test
