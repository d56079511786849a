/*
 * Drives the echo's editor bridge without opening a window: presets applied through the native
 * functions, the meter frame built from a processor, and the resources served by path. Applying a
 * preset means calling a native by name with an argument array, then reading the parameters back
 * through the host harness. The meter and resource tests use static functions of the editor, so no
 * editor is created.
 */
#include "EditorTestSupport.h"

#include "plugins/echo/editor/EchoEditor.h"
#include "plugins/echo/processor/EchoProcessor.h"
#include "tests/support/ProcessorHarness.h"
#include "tests/support/TestSignals.h"

using namespace jx;
using namespace jx::echo;
using namespace jx::test;

namespace
{
/** The echo's natives as its editor registers them, without a window. */
struct EchoNatives
{
    // Members are built in declaration order and destroyed in reverse. JUCE therefore starts first
    // and stops last, and the processor and window exist before the context made from them, as the
    // context does before the natives.
    juce::ScopedJuceInitialiser_GUI gui;
    ScratchUserData userData;
    EchoProcessor processor;
    ProcessorHarness host { processor };
    juce::Component window;
    EditorContext context { window, processor, processor.getParameterTree(), "JXEcho", &EchoEditor::factoryPresets,
                            EchoEditor::presetKeepList() };
    std::vector<NamedNative> natives = makeSharedNatives (context);

    float get (const char* id) const { return host.get (id); }

    NativeResult applyPreset (const juce::Array<juce::var>& args) { return callNative (natives, "applyPreset", args); }
};
} // namespace

TEST (EchoPresets, EightNamedPresetsInTheirOrder)
{
    const auto& presets = EchoEditor::factoryPresets();
    const char* names[] { "Manual Reference", "Rockabilly Slap", "Vocal Chamber", "Dub Bloom", "Reverse Dream",
                          "Palindrome Verse", "Haunted Loop (Demo)", "Runaway (Demo)" };
    ASSERT_EQ (presets.size(), std::size (names));
    for (size_t i = 0; i < presets.size(); ++i)
        EXPECT_EQ (presets[i].name, names[i]);
    EXPECT_TRUE (presets[0].values.empty());
}

TEST (EchoPresets, APresetResetsAllButDriveCalTheFrameAndPower)
{
    EchoNatives echo;
    // Each parameter is moved either off the value expected later or to one that must survive, so
    // both a missing reset and an unwanted one show up.
    echo.host.set ("intensity", 0.9f);
    echo.host.set ("erase", 0.7f);
    echo.host.set ("unit", 5.0f);
    echo.host.set ("pair", 0.6f);
    echo.host.set ("draw", 1.7f);
    echo.host.set ("coloron", 0.0f);
    echo.host.set ("chassis", 3.0f);
    echo.host.set ("cal", 2.0f);
    echo.host.set ("power", 0.0f);

    const auto result = echo.applyPreset ({ 4 });   // "Reverse Dream"
    EXPECT_EQ (result.completions, 1);
    EXPECT_TRUE (result.value.isVoid());

    struct Case { const char* id; float value; };
    // Intensity goes from 0.9 to 0.45, and erase, unit, pair, draw and coloron leave their altered
    // values, while chassis, cal and power must still read what was set above.
    for (const auto& c : { Case { "mode", 8.0f }, Case { "arrow", 2.0f }, Case { "rate", 0.45f }, Case { "intensity", 0.45f },
                           Case { "echovol", 0.75f }, Case { "revvol", 0.45f }, Case { "erase", 0.0f }, Case { "unit", 1.0f },
                           Case { "pair", 0.0f }, Case { "draw", 1.0f }, Case { "coloron", 1.0f },
                           Case { "chassis", 3.0f }, Case { "cal", 2.0f }, Case { "power", 0.0f } })
        EXPECT_NEAR (echo.get (c.id), c.value, 1e-3) << c.id;
}

TEST (EchoPresets, AnIndexOutOfRangeOrNoArgumentChangesNothing)
{
    // With eight presets the valid indices are 0 to 7, so 8 is the first one past the end. The
    // native must still complete once when it changes nothing.
    for (const auto& args : { juce::Array<juce::var> { 8 }, juce::Array<juce::var> { -1 }, juce::Array<juce::var> {} })
    {
        EchoNatives echo;
        echo.host.set ("intensity", 0.9f);
        const auto result = echo.applyPreset (args);
        EXPECT_EQ (result.completions, 1);
        EXPECT_NEAR (echo.get ("intensity"), 0.9f, 1e-4);
    }
}

TEST (EchoMeters, TenValuesInTheirOrderAndRestingWhileBypassed)
{
    juce::ScopedJuceInitialiser_GUI gui;
    EchoProcessor processor;
    ProcessorHarness host { processor };
    ASSERT_TRUE (host.prepare (48000.0, 512, 2));
    host.set ("mode", 10.0f);
    auto audio = makeSine (2, 9600, 300.0, 0.5f, 48000.0);
    host.process (audio);
    // The spring meter has to move first; otherwise its zero under bypass would prove nothing.
    EXPECT_GT (processor.meterSpring.load(), 0.0f);

    host.set ("power", 0.0f);
    audio = makeSine (2, 9600, 300.0, 0.5f, 48000.0);
    host.process (audio);

    const auto frame = EchoEditor::makeMeterFrame (processor);
    const auto* object = frame.getDynamicObject();
    ASSERT_NE (object, nullptr);

    juce::StringArray keys;
    for (const auto& property : object->getProperties())
        keys.add (property.name.toString());
    // The comparison is by position, so the order of the frame's properties matters as well as
    // their names.
    EXPECT_EQ (keys, juce::StringArray ({ "in", "out", "ips", "motor", "gain", "sat", "splice", "ghost", "spring", "rail" }));

    EXPECT_EQ ((float) frame["sat"], 0.0f);
    EXPECT_EQ ((float) frame["spring"], 0.0f);
    EXPECT_EQ ((float) frame["in"], (float) frame["out"]);
    EXPECT_EQ ((float) frame["rail"], 1.0f);
}

TEST (EchoResources, ServesOneDocumentAndTheFrameworkScriptsOnly)
{
    for (const auto* path : { "/", "/index.html", "/juce/index.js", "/juce/check_native_interop.js" })
        EXPECT_TRUE (EchoEditor::getResource (path).has_value()) << path;

    // These are near misses: script names that are not served, a misspelt page, a bare directory,
    // a path that climbs out and an empty one.
    for (const auto* path : { "/jx-echo.js", "/echo-module.js", "/index.htm", "/juce/", "/../index.html", "" })
        EXPECT_FALSE (EchoEditor::getResource (path).has_value()) << path;

    const auto page = EchoEditor::getResource ("/");
    ASSERT_TRUE (page.has_value());
    EXPECT_EQ (page->mimeType, "text/html; charset=utf-8");
    // The length is passed along with the pointer, so the conversion does not depend on a
    // terminating zero after the bytes.
    const auto text = juce::String::fromUTF8 ((const char*) page->data.data(), (int) page->data.size());
    EXPECT_TRUE (text.contains ("<title>JX ECHO</title>"));
    EXPECT_TRUE (text.contains ("customElements.define")) << "the module is written into the page";
}
