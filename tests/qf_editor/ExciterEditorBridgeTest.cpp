/*
 * Tests what the exciter's editor offers its web page, without opening a window: factory presets,
 * the meter frame and the served resources. Presets go through the same native function the page
 * would call, and the result is read back from the processor's parameters. Meter frames are built
 * from a processor that has just handled audio, and resources are requested by path.
 */
#include "EditorTestSupport.h"

#include "plugins/qf/editor/ExciterEditor.h"
#include "plugins/qf/processor/ExciterProcessor.h"
#include "tests/support/ProcessorHarness.h"
#include "tests/support/TestSignals.h"

using namespace jx;
using namespace jx::qf;
using namespace jx::test;

namespace
{
/** The exciter's natives as its editor registers them, without a window. */
struct ExciterNatives
{
    // Members are built from top to bottom and destroyed in reverse. JUCE has to be up before the
    // processor and the component exist, and the context refers to both of them, so it follows
    // them and comes before the natives made from it.
    juce::ScopedJuceInitialiser_GUI gui;
    ScratchUserData userData;
    ExciterProcessor processor;
    ProcessorHarness host { processor };
    juce::Component window;
    EditorContext context { window, processor, processor.getParameterTree(), "JXQf", &ExciterEditor::factoryPresets };
    std::vector<NamedNative> natives = makeSharedNatives (context);

    float get (const char* id) const { return host.get (id); }

    NativeResult applyPreset (const juce::Array<juce::var>& args) { return callNative (natives, "applyPreset", args); }
};
} // namespace

TEST (ExciterPresets, TenNamedPresetsInTheirOrder)
{
    // The order matters as much as the names, because applyPreset selects by index: 3 is Mix Bus
    // Sheen and 8 is Fizz Stop in the tests below.
    const auto& presets = ExciterEditor::factoryPresets();
    ASSERT_EQ (presets.size(), 10u);
    EXPECT_EQ (presets[0].name, "Manual Reference");
    EXPECT_TRUE (presets[0].values.empty());
    EXPECT_EQ (presets[3].name, "Mix Bus Sheen");
    EXPECT_EQ (presets[5].name, "Kick Girth");
    EXPECT_EQ (presets[8].name, "Fizz Stop (Demo)");
    EXPECT_EQ (presets[9].name, "Sub Slam (Demo)");
}

TEST (ExciterPresets, MixBusSheenTurnsMatchOnAlthoughTheResetLeavesIt)
{
    ExciterNatives qf;
    const auto result = qf.applyPreset ({ 3 });
    // The native must complete exactly once. This preset returns no value.
    EXPECT_EQ (result.completions, 1);
    EXPECT_TRUE (result.value.isVoid());
    EXPECT_EQ (qf.get ("autogain"), 1.0f);
    EXPECT_NEAR (qf.get ("girth"), 15.0f, 1e-4);
    EXPECT_NEAR (qf.get ("lftune"), 60.0f, 1e-3);

    // The next preset resets the rest but leaves Match where the last one put it.
    qf.applyPreset ({ 1 });
    EXPECT_EQ (qf.get ("autogain"), 1.0f);
    EXPECT_NEAR (qf.get ("girth"), 0.0f, 1e-4);
}

// Each setting is first moved away from what the preset should leave, so a parameter that was
// never touched cannot pass by chance. Afterwards three groups are expected: values the preset
// sets (hftune, harm, qfmix), values back at their defaults (girth to unit), and kept ones
// (chassis, cal, power, autogain).
TEST (ExciterPresets, FizzStopResetsEverythingButTheKeptSettings)
{
    ExciterNatives qf;
    qf.host.set ("girth", 70.0f);
    qf.host.set ("lftune", 120.0f);
    qf.host.set ("input", 5.0f);
    qf.host.set ("coloron", 0.0f);
    qf.host.set ("unit", 4.0f);
    qf.host.set ("chassis", 3.0f);
    qf.host.set ("cal", 2.0f);
    qf.host.set ("power", 0.0f);
    qf.host.set ("autogain", 1.0f);

    qf.applyPreset ({ 8 });

    struct Case { const char* id; float value; };
    for (const auto& c : { Case { "hftune", 700.0f }, Case { "harm", 100.0f }, Case { "qfmix", 100.0f },
                           Case { "girth", 0.0f }, Case { "lftune", 80.0f }, Case { "input", 0.0f },
                           Case { "coloron", 1.0f }, Case { "unit", 1.0f },
                           Case { "chassis", 3.0f }, Case { "cal", 2.0f }, Case { "power", 0.0f }, Case { "autogain", 1.0f } })
        EXPECT_NEAR (qf.get (c.id), c.value, 1e-3) << c.id;
}

TEST (ExciterPresets, AnIndexOutOfRangeOrNoArgumentChangesNothing)
{
    // Ten presets make 9 the last valid index, so 10 is the first one beyond the end. Even a
    // refused call has to complete once.
    for (const auto& args : { juce::Array<juce::var> { 10 }, juce::Array<juce::var> { -1 }, juce::Array<juce::var> {} })
    {
        ExciterNatives qf;
        qf.host.set ("girth", 40.0f);
        const auto result = qf.applyPreset (args);
        EXPECT_EQ (result.completions, 1);
        EXPECT_NEAR (qf.get ("girth"), 40.0f, 1e-4);
    }
}

TEST (ExciterMeters, SevenValuesInTheirOrderAndRestingWhileBypassed)
{
    juce::ScopedJuceInitialiser_GUI gui;
    ExciterProcessor processor;
    ProcessorHarness host { processor };
    ASSERT_TRUE (host.prepare (48000.0, 512, 2));
    host.set ("girth", 80.0f);
    auto audio = makeSine (2, 9600, 80.0, 0.5f, 48000.0);
    host.process (audio);

    // The first run gives the meters something to show. The second lasts 0.2 s, well past the
    // bypass fade, so the frame must hold resting values and not leftovers.
    host.set ("power", 0.0f);
    audio = makeSine (2, 9600, 80.0, 0.5f, 48000.0);
    host.process (audio);

    const auto frame = ExciterEditor::makeMeterFrame (processor);
    const auto* object = frame.getDynamicObject();
    ASSERT_NE (object, nullptr);

    juce::StringArray keys;
    for (const auto& property : object->getProperties())
        keys.add (property.name.toString());
    // StringArray equality also compares positions, so a reordered frame fails just as a missing
    // key does.
    EXPECT_EQ (keys, juce::StringArray ({ "in", "out", "side", "gr", "stress", "ag", "rail" }));

    EXPECT_EQ ((float) frame["side"], -60.0f);
    EXPECT_EQ ((float) frame["gr"], 0.0f);
    EXPECT_EQ ((float) frame["stress"], 0.0f);
    EXPECT_EQ ((float) frame["in"], (float) frame["out"]);
    // A sine of amplitude 0.5 peaks at -6.02 dB. Its RMS level would be about -9.03, so this also
    // fixes the meter as a peak reading.
    EXPECT_NEAR ((float) frame["in"], -6.02f, 0.05f);
    EXPECT_EQ ((float) frame["rail"], 1.0f);
}

TEST (ExciterResources, ServesOneDocumentAndTheFrameworkScriptsOnly)
{
    for (const auto* path : { "/", "/index.html", "/juce/index.js", "/juce/check_native_interop.js" })
        EXPECT_TRUE (ExciterEditor::getResource (path).has_value()) << path;

    // Only exact paths are served. A near miss, a bare folder, a path with dots or an empty string
    // gets nothing, and neither do the module scripts, which have no address of their own.
    for (const auto* path : { "/jx-qf.js", "/qf-module.js", "/index.htm", "/juce/", "/../index.html", "" })
        EXPECT_FALSE (ExciterEditor::getResource (path).has_value()) << path;

    const auto page = ExciterEditor::getResource ("/");
    ASSERT_TRUE (page.has_value());
    EXPECT_EQ (page->mimeType, "text/html; charset=utf-8");
    const auto text = juce::String::fromUTF8 ((const char*) page->data.data(), (int) page->data.size());
    EXPECT_TRUE (text.contains ("customElements.define")) << "the module is written into the page";
    EXPECT_FALSE (text.contains ("src=\"./jx-qf.js\""));
}
