// The strip's editor without a window: the preset names and the preset native over a live
// processor, the meters and the served files.
#include "EditorTestSupport.h"

#include "plugins/strip/editor/StripEditor.h"
#include "plugins/strip/processor/StripProcessor.h"
#include "tests/support/ProcessorHarness.h"

using namespace jx;
using namespace jx::strip;
using namespace jx::test;

namespace
{
// The members are built in the order they stand and destroyed in reverse, and the order matters:
// JUCE is up before the processor and the window exist, and the context refers to both, so they
// must outlive it.
struct StripNatives
{
    juce::ScopedJuceInitialiser_GUI gui;
    ScratchUserData userData;
    StripProcessor processor;
    ProcessorHarness host { processor };
    juce::Component window;
    EditorContext context { window, processor, processor.getParameterTree(), "JXStrip", &StripEditor::factoryPresets };
    // Runs while the struct is being constructed and reads `context`, so it has to stay below it.
    // The shared natives come first and the preset names are added to them; calls then find a
    // native by name.
    std::vector<NamedNative> natives = [this]
    {
        auto shared = makeSharedNatives (context);
        shared.push_back (makePresetNamesNative (context));
        return shared;
    }();

    NativeResult call (const char* name, const juce::Array<juce::var>& args = {}) { return callNative (natives, name, args); }
};
} // namespace

TEST (StripPresetNatives, TheNamesComeInTableOrder)
{
    StripNatives strip;
    const auto result = strip.call ("getPresetNames");
    EXPECT_EQ (result.completions, 1);
    ASSERT_TRUE (result.value.isArray());

    const auto& presets = StripEditor::factoryPresets();
    // An assertion, because the loop below indexes both lists up to 13.
    ASSERT_EQ (result.value.size(), 14);
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ (result.value[i].toString(), presets[(size_t) i].name);
}

TEST (StripPresetNatives, APresetKeepsTheFrameCalibrationPowerAndAutogainAndAnIndexOutsideDoesNothing)
{
    StripNatives strip;
    struct Kept { const char* id; float value; };
    const Kept kept[] { { "chassis", 3.0f }, { "cal", 2.0f }, { "power", 0.0f }, { "autogain", 1.0f } };
    for (const auto& k : kept)
        strip.host.set (k.id, k.value);
    // These two are not among the kept ones. They are moved first so that a call that does nothing
    // can be told from one that applies a preset.
    strip.host.set ("unit", 5.0f);
    strip.host.set ("mix", 40.0f);

    // 14 is one past the last preset, -1 is the value the page's menu rests on, and the empty list
    // is a call without an argument. Each call must still complete exactly once, though no
    // parameter moves.
    for (const auto& args : { juce::Array<juce::var> { 14 }, juce::Array<juce::var> { -1 }, juce::Array<juce::var> {} })
    {
        EXPECT_EQ (strip.call ("applyPreset", args).completions, 1);
        EXPECT_NEAR (strip.host.get ("mix"), 40.0f, 1e-4);
        EXPECT_NEAR (strip.host.get ("unit"), 5.0f, 1e-4);
    }

    EXPECT_EQ (strip.call ("applyPreset", { 7 }).completions, 1);   // "Snare - Crack"
    for (const auto& k : kept)
        EXPECT_NEAR (strip.host.get (k.id), k.value, 1e-4) << k.id << " is kept";
    // This value comes from the preset itself, which shows that it was applied and not merely that
    // the rest was reset.
    EXPECT_NEAR (strip.host.get ("fetthresh"), -24.0f, 1e-3);
    EXPECT_NEAR (strip.host.get ("mix"), 100.0f, 1e-3) << "everything else returns to its default";
    // The parameter holds its default normalised from 0 to 1, so it is converted to the units that
    // `get` returns.
    EXPECT_NEAR (strip.host.get ("unit"), strip.host.parameter ("unit")->convertFrom0to1 (strip.host.parameter ("unit")->getDefaultValue()), 1e-4);
}

TEST (StripMeters, TheFramesValuesThenOneObjectPerSlot)
{
    juce::ScopedJuceInitialiser_GUI gui;
    StripProcessor processor;
    // The ten values all differ, so a meter wired to the wrong field shows up as a wrong number.
    processor.meterIn = -12.0f;
    processor.meterOut = -14.0f;
    processor.meterGr = 4.5f;
    processor.meterAutogain = -1.5f;
    processor.internalRail = 0.9f;
    processor.supplyGain = 0.5f;
    processor.clipAvgDb = 0.25f;
    processor.clipPeakDb = 1.25f;
    processor.preStress = 0.3f;
    processor.preFlux = 0.6f;

    const auto frame = StripEditor::makeMeterFrame (processor);

    const auto keysOf = [] (const juce::var& object)
    {
        juce::StringArray keys;
        // Anything but an object gives an empty list, which then fails the comparison instead of
        // crashing.
        if (const auto* o = object.getDynamicObject())
            for (const auto& property : o->getProperties())
                keys.add (property.name.toString());
        return keys;
    };

    // Comparing the arrays checks the order of the keys as well as their presence.
    EXPECT_EQ (keysOf (frame), juce::StringArray ({ "in", "out", "gr", "ag", "rail", "clipavg", "clipmax", "pre", "eq", "comp" }));
    EXPECT_EQ (keysOf (frame["pre"]), juce::StringArray ({ "in", "out", "ag", "rail", "stress", "flux", "eff" }));
    EXPECT_EQ (keysOf (frame["eq"]), juce::StringArray ({ "in", "out", "ag", "rail", "color", "dyn", "filt", "iron" }));
    EXPECT_EQ (keysOf (frame["comp"]), juce::StringArray ({ "in", "out", "ag", "rail", "gr", "grc", "grr", "cv", "stg", "tube", "mem", "flux" }));

    struct Case { const char* path; double value; };
    // The frame's rail is the internal rail as it stands, 0.9, while a slot's rail is scaled by
    // the supply gain: 0.9 * 0.5 = 0.45. The slots repeat the strip's own in, out and autogain
    // values, and the gain reduction of 4.5 appears in the frame, in comp.gr and in comp.grc. The
    // entries expected to be 0 have no value set above.
    const Case cases[] {
        { "in", -12.0 }, { "out", -14.0 }, { "gr", 4.5 }, { "ag", -1.5 }, { "rail", 0.9 }, { "clipavg", 0.25 }, { "clipmax", 1.25 },
        { "pre.in", -12.0 }, { "pre.rail", 0.45 }, { "pre.stress", 0.3 }, { "pre.flux", 0.6 }, { "pre.eff", 0.0 },
        { "eq.out", -14.0 }, { "eq.rail", 0.45 }, { "eq.color", 0.0 }, { "eq.iron", 0.0 },
        { "comp.ag", -1.5 }, { "comp.rail", 0.45 }, { "comp.gr", 4.5 }, { "comp.grc", 4.5 }, { "comp.grr", 0.0 }, { "comp.flux", 0.0 },
    };
    for (const auto& c : cases)
    {
        const auto path = juce::StringArray::fromTokens (c.path, ".", {});
        // "pre.rail" splits into two tokens and reads frame["pre"]["rail"]; "rail" alone reads the
        // frame. A missing key would read as 0, so the zero cases rely on the key lists checked
        // above.
        const auto value = path.size() == 1 ? frame[path[0].toRawUTF8()] : frame[path[0].toRawUTF8()][path[1].toRawUTF8()];
        EXPECT_NEAR ((double) value, c.value, 1e-6) << c.path;
    }
}

TEST (StripResources, ServesThePageAndTheFrameworkScriptsOnly)
{
    for (const auto* path : { "/", "/index.html", "/juce/index.js", "/juce/check_native_interop.js" })
        EXPECT_TRUE (StripEditor::getResource (path).has_value()) << path;

    // Near misses: a script name that is not served, a truncated extension, a bare directory, a
    // path that climbs out of the root and an empty path. Only exact names may match.
    for (const auto* path : { "/strip-page.js", "/index.htm", "/juce/", "/../index.html", "" })
        EXPECT_FALSE (StripEditor::getResource (path).has_value()) << path;

    const auto page = StripEditor::getResource ("/");
    ASSERT_TRUE (page.has_value());
    EXPECT_EQ (page->mimeType, "text/html; charset=utf-8");
}
