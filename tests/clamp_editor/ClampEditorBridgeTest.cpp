// The three-slot compressor's editor without a window: its presets through the shared preset
// native, its preset names, its meters and its served files.
#include "EditorTestSupport.h"

#include "plugins/clamp/editor/ClampEditor.h"
#include "plugins/clamp/editor/ClampPresets.h"
#include "plugins/clamp/processor/ClampProcessor.h"
#include "tests/support/ProcessorHarness.h"

using namespace jx;
using namespace jx::clamp;
using namespace jx::test;

namespace
{
/** The natives the clamp's editor takes from the shell, over a live processor. */
struct ClampNatives
{
    // Members are built in this order and destroyed in reverse: JUCE must be up before the
    // processor and the component exist, and stay up until they are gone.
    juce::ScopedJuceInitialiser_GUI gui;
    ScratchUserData userData;
    ClampProcessor processor;
    ProcessorHarness host { processor };
    juce::Component window;
    // Built from the window and the processor, so it has to come after both.
    EditorContext context { window, processor, processor.getParameterTree(), "JXClamp", &ClampEditor::factoryPresets,
                            chainPresetKeepList() };
    // Built from the context, hence declared last. The preset names native is not part of the
    // shared set and is appended here.
    std::vector<NamedNative> natives = [this]
    {
        auto shared = makeSharedNatives (context);
        shared.push_back (makePresetNamesNative (context));
        return shared;
    }();

    NativeResult call (const char* name, const juce::Array<juce::var>& args = {}) { return callNative (natives, name, args); }
};
} // namespace

// The order matters because applyPreset takes a position in this table: "Parallel Crush" is the
// sixth name and so index 5.
TEST (ClampPresetNatives, TheNamesComeInTableOrder)
{
    ClampNatives clamp;
    const auto result = clamp.call ("getPresetNames");
    // One completion means the native answered its caller exactly once, neither leaving it waiting
    // nor answering twice.
    EXPECT_EQ (result.completions, 1);
    ASSERT_TRUE (result.value.isArray());

    const char* names[] { "Manual Reference", "Vocal Catch & Ride", "Bus Glue", "Drum Bus Punch", "Master Lane",
                          "Parallel Crush", "Limit Last", "Broadcast Chain" };
    // A fatal check, because the loop below indexes names by the result's size.
    ASSERT_EQ (result.value.size(), (int) std::size (names));
    for (int i = 0; i < result.value.size(); ++i)
        EXPECT_EQ (result.value[i].toString(), names[i]);
}

TEST (ClampPresetNatives, APresetResetsAllButTheFrameCalibrationPowerAutogainDrawAndUnit)
{
    ClampNatives clamp;
    struct Kept { const char* id; float value; };
    // Power off and autogain on are the opposite of a fresh instance, so a preset that reset them
    // to their defaults would be noticed.
    const Kept kept[] { { "chassis", 3.0f }, { "cal", 2.0f }, { "power", 0.0f }, { "autogain", 1.0f }, { "draw", 1.5f }, { "unit", 5.0f } };
    for (const auto& k : kept)
        clamp.host.set (k.id, k.value);
    // These four must not survive the preset: c1fetthresh goes from -10 to -40, c3in from 1 to 0
    // and mix from 50 to 35, while pair falls back to its default.
    clamp.host.set ("pair", 0.6f);
    clamp.host.set ("c1fetthresh", -10.0f);
    clamp.host.set ("c3in", 1.0f);
    clamp.host.set ("mix", 50.0f);

    const auto result = clamp.call ("applyPreset", { 5 });   // "Parallel Crush"
    EXPECT_EQ (result.completions, 1);

    for (const auto& k : kept)
        EXPECT_NEAR (clamp.host.get (k.id), k.value, 1e-4) << k.id << " is kept";

    struct Set { const char* id; float value; };
    for (const auto& s : { Set { "c1model", 2.0f }, Set { "c1fetratio", 20.0f }, Set { "c1fetthresh", -40.0f },
                           Set { "c1drive", 8.0f }, Set { "c2in", 0.0f }, Set { "c3in", 0.0f }, Set { "mix", 35.0f } })
        EXPECT_NEAR (clamp.host.get (s.id), s.value, 1e-3) << s.id << " is the preset's";

    // getDefaultValue is normalised to 0..1, so it is converted to the plain scale that host.get
    // returns.
    EXPECT_NEAR (clamp.host.get ("pair"), clamp.host.parameter ("pair")->convertFrom0to1 (clamp.host.parameter ("pair")->getDefaultValue()), 1e-6)
        << "pair is not kept";
}

TEST (ClampPresetNatives, AnIndexOutsideTheTableChangesNothing)
{
    // With eight presets the valid indices are 0 to 7, so 8 is the first one past the end. The
    // empty array covers a call without an argument.
    for (const auto& args : { juce::Array<juce::var> { 8 }, juce::Array<juce::var> { -1 }, juce::Array<juce::var> {} })
    {
        // A new instance for each argument keeps one round's changes out of the next.
        ClampNatives clamp;
        clamp.host.set ("c1fetthresh", -10.0f);
        clamp.host.set ("mix", 50.0f);
        const auto result = clamp.call ("applyPreset", args);
        // A refused call still has to complete, with a void value, or the page's promise would
        // stay pending.
        EXPECT_EQ (result.completions, 1);
        EXPECT_TRUE (result.value.isVoid());
        EXPECT_NEAR (clamp.host.get ("c1fetthresh"), -10.0f, 1e-4);
        EXPECT_NEAR (clamp.host.get ("mix"), 50.0f, 1e-4);
    }
}

TEST (ClampMeters, TenValuesInThePagesOrder)
{
    juce::ScopedJuceInitialiser_GUI gui;
    ClampProcessor processor;
    processor.meterIn = -12.0f;
    processor.meterOut = -14.0f;
    processor.meterAutogain = -1.5f;
    // Every slot gets its own values, so swapped slots show up: slot index 1 has gain reduction 2
    // and input -21, expected under gr2 and in2.
    for (size_t slot = 0; slot < 3; ++slot)
    {
        processor.slotGrDb[slot] = 1.0f + (float) slot;
        processor.slotInputDb[slot] = -20.0f - (float) slot;
    }
    // The frame's rail is the product of these two: 0.9 * 0.5 = 0.45. Neither factor alone would
    // match.
    processor.internalRail = 0.9f;
    processor.supplyGain = 0.5f;

    const auto frame = ClampEditor::makeMeterFrame (processor);
    const auto* object = frame.getDynamicObject();
    ASSERT_NE (object, nullptr);

    juce::StringArray keys;
    for (const auto& property : object->getProperties())
        keys.add (property.name.toString());
    // StringArray equality includes the order, so a reordered, missing or additional key fails
    // here.
    EXPECT_EQ (keys, juce::StringArray ({ "in", "out", "gr1", "gr2", "gr3", "in1", "in2", "in3", "ag", "rail" }));

    struct Case { const char* key; double value; };
    for (const auto& c : { Case { "in", -12.0 }, Case { "out", -14.0 }, Case { "gr1", 1.0 }, Case { "gr2", 2.0 }, Case { "gr3", 3.0 },
                           Case { "in1", -20.0 }, Case { "in2", -21.0 }, Case { "in3", -22.0 }, Case { "ag", -1.5 },
                           Case { "rail", 0.45 } })
        EXPECT_NEAR ((double) frame[c.key], c.value, 1e-6) << c.key;
}

TEST (ClampResources, ServesOneDocumentAndTheFrameworkScriptsOnly)
{
    for (const auto* path : { "/", "/index.html", "/juce/index.js", "/juce/check_native_interop.js" })
        EXPECT_TRUE (ClampEditor::getResource (path).has_value()) << path;

    // Near misses on purpose: paths are matched exactly, so a parent step is not resolved, a bare
    // directory has no index, and the empty path does not stand for "/".
    for (const auto* path : { "/jx-clamp.js", "/clamp-page.js", "/index.htm", "/juce/", "/../index.html", "" })
        EXPECT_FALSE (ClampEditor::getResource (path).has_value()) << path;

    const auto page = ClampEditor::getResource ("/");
    ASSERT_TRUE (page.has_value());
    EXPECT_EQ (page->mimeType, "text/html; charset=utf-8");
    const auto script = ClampEditor::getResource ("/juce/index.js");
    ASSERT_TRUE (script.has_value());
    EXPECT_EQ (script->mimeType, "text/javascript");
}
