/*
 * Exercises the functions a page can call on its host by invoking them directly through
 * callNative, without a browser. The fixture builds a scratch data area, a processor and a
 * context, then the natives from that context; a test calls them by name and checks the returned
 * value, the settings file or the processor state. The themes folder is absent until makeFolders
 * runs, and a save without it is dropped, so tests that store settings call it first.
 */
#include "EditorTestSupport.h"
#include "PresetTestProcessor.h"

#include "shell/editor/UiSettings.h"

#include <cstdio>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace jx;
using namespace jx::test;

namespace
{
// The bytes c2 b7 are the UTF-8 form of the middle dot. They go through fromUTF8 because
// juce::String expects plain ASCII from an ordinary char literal.
const juce::String buildPrefix = juce::String::fromUTF8 ("0.6.0 \xc2\xb7 built ");
const juce::String eAcute = juce::String::fromUTF8 ("\xc3\xa9");

/** Ends the test process with a failure, rather than hang it, when a call blocks for good. */
class Watchdog
{
public:
    explicit Watchdog (int timeoutMs)
        : thread ([this, timeoutMs]
          {
              // wait returns false only when timeoutMs passes without a signal, so a call that
              // finishes in time ends the thread quietly.
              if (! done.wait (timeoutMs))
              {
                  std::fprintf (stderr, "FAILED: blocked on a special file for %d ms\n", timeoutMs);
                  // _Exit skips destructors and exit handlers, so the blocked test thread cannot
                  // hold up the end of the process.
                  std::_Exit (1);
              }
          })
    {
    }

    ~Watchdog()
    {
        // The signal must come before the join: otherwise join would sit out the full timeout and
        // the thread would then end the whole process as failed.
        done.signal();
        thread.join();
    }

private:
    // Declared before the thread because members are initialised in this order, and the thread's
    // lambda uses the event as soon as it starts.
    juce::WaitableEvent done;
    std::thread thread;
};

struct NativesFixture : ::testing::Test
{
    // Declaration order matters from here on: each member is built before the ones that use it,
    // with JUCE first and the natives last, and they are destroyed in reverse.
    juce::ScopedJuceInitialiser_GUI gui;
    ScratchUserData userData;
    PresetTestProcessor processor;
    juce::Component editor;
    // The folder word must match the one in settingsFile and themesFolder, or the tests would look
    // at other paths than the natives use.
    EditorContext context { editor, processor, processor.getParameterTree(), "JXTest", testPresets };
    std::vector<NamedNative> natives = makeSharedNatives (context);

    juce::File settingsFile() const { return getUiSettingsFile ("JXTest"); }
    juce::File themesFolder() const { return getThemesFolder ("JXTest"); }

    // createDirectory also creates missing parent folders, which is why tests that only write the
    // settings file call this too.
    void makeFolders() const { themesFolder().createDirectory(); }
};
} // namespace

TEST_F (NativesFixture, RegistersTheSixSharedNativesInOrder)
{
    const std::vector<juce::Identifier> expected { "bringToFront", "applyPreset", "getUiState",
                                                   "saveUiSettings", "getAbSlots", "saveAbSlots" };
    EXPECT_EQ (nativeNames (natives), expected);
}

TEST_F (NativesFixture, EveryNativeCompletesOnceWhateverTheArguments)
{
    makeFolders();
    // The lists cover no argument, a void, a lone number, two strings, more arguments than a
    // native needs and an empty array as the single argument. No completion at all would leave the
    // page waiting; two would answer one call twice.
    const std::vector<juce::Array<juce::var>> argumentLists {
        {}, { juce::var() }, { 1 }, { "x", "y" }, { 1, 2, 3 }, { juce::var (juce::Array<juce::var>{}) },
    };

    for (const auto& name : nativeNames (natives))
        for (const auto& args : argumentLists)
            EXPECT_EQ (callNative (natives, name.toString(), args).completions, 1) << name.toString();
}

TEST_F (NativesFixture, NativesWithoutResultCompleteWithAValueTheBridgeCanCarry)
{
    for (const auto* name : { "bringToFront", "applyPreset", "saveUiSettings", "saveAbSlots" })
    {
        const auto result = callNative (natives, name, { 0, "" });
        EXPECT_TRUE (result.value.isVoid()) << name;   // never var::undefined(): the page could not parse it
    }
}

TEST_F (NativesFixture, UiStateWithoutSettingsOrThemes)
{
    const auto state = callNative (natives, "getUiState").value;

    ASSERT_NE (state.getDynamicObject(), nullptr);
    // Without a settings file these keys are absent, while themes is still present as an empty
    // array.
    EXPECT_FALSE (state.hasProperty ("theme"));
    EXPECT_FALSE (state.hasProperty ("customCss"));
    ASSERT_TRUE (state["themes"].isArray());
    EXPECT_EQ (state["themes"].size(), 0);
    EXPECT_EQ (state["themesFolder"].toString(), themesFolder().getFullPathName());
    EXPECT_TRUE (state["build"].toString().startsWith (buildPrefix)) << state["build"].toString();
    // Length counts characters, not bytes, so a plain dot can take the place of the middle dot: 14
    // characters up to and including the space after "built", plus 16 for date and time, make 30.
    EXPECT_EQ (state["build"].toString().length(), juce::String ("0.6.0 . built 2024-01-01 12:00").length());
}

TEST_F (NativesFixture, UiStateReadsSettingsAndThemes)
{
    makeFolders();
    // The key "other" is there to show that only known settings reach the page.
    ASSERT_TRUE (settingsFile().replaceWithText (R"({ "theme": "user:a", "customCss": ".module{}", "other": 1 })"));
    ASSERT_TRUE (themesFolder().getChildFile ("a.css").replaceWithText ("--panel: #111;"));
    ASSERT_TRUE (themesFolder().getChildFile ("b.css").replaceWithText ("--panel: #222;"));

    const auto state = callNative (natives, "getUiState").value;

    EXPECT_EQ (state["theme"].toString(), "user:a");
    EXPECT_EQ (state["customCss"].toString(), ".module{}");
    EXPECT_FALSE (state.hasProperty ("other"));

    // A map makes the comparison independent of the order in which the themes are listed.
    std::map<juce::String, juce::String> themes;
    for (const auto& theme : *state["themes"].getArray())
        themes[theme["name"].toString()] = theme["css"].toString();

    EXPECT_EQ (themes, (std::map<juce::String, juce::String> { { "a", "--panel: #111;" }, { "b", "--panel: #222;" } }));
}

TEST_F (NativesFixture, UiStateIgnoresBrokenSettingsFiles)
{
    makeFolders();
    // The array and the string are valid JSON but not objects, and the nested brackets would
    // strain a parser that recurses per level. The last text is a proper object whose value alone
    // has maxUiSettingsBytes characters, so the 13 characters around it push the file over the
    // limit.
    const std::vector<std::pair<const char*, juce::String>> cases {
        { "not json", "{ theme: " },
        { "array", R"(["theme", "x"])" },
        { "string", R"("theme")" },
        { "deep nesting", juce::String::repeatedString ("[", 100000) },
        { "too large", "{\"theme\": \"" + juce::String::repeatedString ("x", (int) maxUiSettingsBytes) + "\"}" },
    };

    for (const auto& [name, text] : cases)
    {
        ASSERT_TRUE (settingsFile().replaceWithText (text));
        const auto state = callNative (natives, "getUiState").value;
        EXPECT_FALSE (state.hasProperty ("theme")) << name;
        // A bad settings file costs only the settings; the rest of the state still arrives.
        EXPECT_TRUE (state["themes"].isArray()) << name;
    }
}

TEST_F (NativesFixture, UiStateSkipsFifosAndDevicesWithoutWaitingOrReadingThem)
{
    makeFolders();
    ASSERT_TRUE (themesFolder().getChildFile ("a.css").replaceWithText ("--panel: #111;"));
    // The name ends in .css, so only a check of the file type can keep it out. Opening a FIFO for
    // reading normally blocks until a writer appears, and none ever does here.
    ASSERT_EQ (mkfifo (themesFolder().getChildFile ("pipe.css").getFullPathName().toRawUTF8(), 0600), 0);

    const auto path = settingsFile().getFullPathName().toStdString();
    // A FIFO would block the reader, while the two devices never reach an end of file, so reading
    // either one whole would not finish.
    const struct
    {
        const char* name;
        std::function<int()> make;
    } cases[] = {
        { "settings file is a FIFO", [&] { return mkfifo (path.c_str(), 0600); } },
        { "settings file links to /dev/zero", [&] { return symlink ("/dev/zero", path.c_str()); } },
        { "settings file links to /dev/urandom", [&] { return symlink ("/dev/urandom", path.c_str()); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // mkfifo and symlink fail when the path exists, so the previous case is removed first.
        // unlink removes the link itself, not the device, and its failure in the first round does
        // not matter.
        unlink (path.c_str());
        ASSERT_EQ (c.make(), 0);

        // Scoped to one round, so each case gets its own ten seconds.
        const Watchdog watchdog (10000);
        const auto state = callNative (natives, "getUiState").value;
        EXPECT_FALSE (state.hasProperty ("theme"));
        ASSERT_TRUE (state["themes"].isArray());
        ASSERT_EQ (state["themes"].getArray()->size(), 1);
        EXPECT_EQ (state["themes"][0]["name"].toString(), "a");
    }
}

TEST_F (NativesFixture, SaveUiSettingsWritesTheFileWithCrLfAndKeyOrder)
{
    makeFolders();
    callNative (natives, "saveUiSettings", { "nord", "a\nb" });

    const auto text = settingsFile().loadFileAsString();
    // The line ends of the file are CR LF, but the newline inside the value stays an escape of two
    // characters, backslash and n.
    EXPECT_EQ (text, "{\r\n  \"theme\": \"nord\",\r\n  \"customCss\": \"a\\nb\"\r\n}");

    const auto bytes = fileBytes (settingsFile());
    ASSERT_GT (bytes.getSize(), 3u);
    // The cast matters where char is signed: the byte ef would then be negative and could never
    // equal 0xef, so the check would pass even with a mark.
    EXPECT_NE ((unsigned char) bytes[0], 0xef);   // no byte-order mark
}

TEST_F (NativesFixture, SaveUiSettingsNeedsTwoArgumentsAndReplacesTheValues)
{
    makeFolders();
    callNative (natives, "saveUiSettings", { juce::var ("only-one") });
    EXPECT_FALSE (settingsFile().exists());

    callNative (natives, "saveUiSettings", { "a", "css-a" });
    callNative (natives, "saveUiSettings", { juce::var ("b"), juce::String::fromUTF8 ("\xc3\xa9") });

    const auto state = callNative (natives, "getUiState").value;
    EXPECT_EQ (state["theme"].toString(), "b");
    EXPECT_EQ (state["customCss"].toString(), eAcute);
    EXPECT_EQ (readUiSettingsObject (settingsFile())["customCss"].toString(), juce::String::fromUTF8 ("\xc3\xa9"));
}

TEST_F (NativesFixture, SaveUiSettingsReplacesTheWholeFileAndSurvivesBrokenFiles)
{
    makeFolders();
    // The extra key and the reversed order show that a save does not merge: zoom is lost and theme
    // comes first again.
    ASSERT_TRUE (settingsFile().replaceWithText (R"({ "customCss": "old", "zoom": 1.25, "theme": "x" })"));
    callNative (natives, "saveUiSettings", { "y", "new" });
    EXPECT_EQ (settingsFile().loadFileAsString(),
               "{\r\n  \"theme\": \"y\",\r\n  \"customCss\": \"new\"\r\n}");

    // Text that cannot be parsed must not stop the next save.
    ASSERT_TRUE (settingsFile().replaceWithText ("garbage"));
    callNative (natives, "saveUiSettings", { "z", "" });
    EXPECT_EQ (callNative (natives, "getUiState").value["theme"].toString(), "z");

    // No temporary files are left next to the settings.
    EXPECT_EQ (settingsFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST_F (NativesFixture, SaveUiSettingsRefusesTextBeyondTheLimitAndKeepsTheOldFile)
{
    makeFolders();
    callNative (natives, "saveUiSettings", { "keep", "small" });
    // The CSS alone fills the limit, so the JSON around it goes past. The refused save must leave
    // the earlier file whole, not cut short or empty.
    callNative (natives, "saveUiSettings", { juce::var ("lost"), juce::String::repeatedString ("x", (int) maxUiSettingsBytes) });
    EXPECT_EQ (callNative (natives, "getUiState").value["theme"].toString(), "keep");
}

TEST_F (NativesFixture, SaveUiSettingsWithoutFolderIsIgnored)
{
    // makeFolders is left out on purpose: the save completes but does not create the folder
    // itself.
    EXPECT_EQ (callNative (natives, "saveUiSettings", { "a", "b" }).completions, 1);
    EXPECT_FALSE (settingsFile().exists());
}

TEST_F (NativesFixture, AbSlotsRoundTripThroughTheState)
{
    EXPECT_EQ (callNative (natives, "getAbSlots").value.toString(), "");

    // The slots travel as one string, and the comparisons expect exactly that text back, not a
    // reformatted version.
    const juce::String slots = R"([{"ratio":4},null,null])";
    callNative (natives, "saveAbSlots", { juce::var (slots) });
    EXPECT_EQ (callNative (natives, "getAbSlots").value.toString(), slots);

    juce::MemoryBlock block;
    processor.getStateInformation (block);

    // A second processor with its own editor and context shares no object with the first, so the
    // slots can only have come through the state block.
    PresetTestProcessor restored;
    restored.setStateInformation (block.getData(), (int) block.getSize());
    juce::Component otherEditor;
    EditorContext otherContext { otherEditor, restored, restored.getParameterTree(), "JXTest", testPresets };
    EXPECT_EQ (callNative (makeSharedNatives (otherContext), "getAbSlots").value.toString(), slots);

    callNative (natives, "saveAbSlots");   // too few arguments: nothing changes
    EXPECT_EQ (callNative (natives, "getAbSlots").value.toString(), slots);
}

TEST_F (NativesFixture, BringToFrontWithoutWindowDoesNothing)
{
    EXPECT_EQ (callNative (natives, "bringToFront", { 1, 2 }).completions, 1);
}
