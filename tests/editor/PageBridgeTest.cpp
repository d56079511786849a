/*
 * Checks how values are made fit to travel from the editor to the page as pure ASCII and still
 * arrive unchanged. Text that can't cross as it stands is sent as pageTextMark followed by a JSON
 * string literal, and `restored` plays the page's part by undoing that. The same treatment is
 * tested on single strings, on nested objects, on the script that emits an event and on the
 * results of native functions.
 */
#include "shell/editor/PageBridge.h"

#include <gtest/gtest.h>

using namespace jx;

namespace
{
bool isAscii (const juce::String& text)
{
    // This steps through whole characters, not UTF-8 bytes, so a character outside ASCII is seen
    // once with its full code.
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p >= 0x80)
            return false;

    return true;
}

// What the page bus does with a wrapped string (fromEditor in bus.js).
juce::String restored (const juce::var& sent)
{
    // Text without the mark is returned as it is. Otherwise the mark is cut off and the rest,
    // quotes included, is parsed as a JSON string.
    const auto text = sent.toString();
    return text.startsWith (pageTextMark) ? juce::JSON::fromString (text.substring (juce::String (pageTextMark).length())).toString()
                                          : text;
}

const auto utf8 = [] (const char* bytes) { return juce::String::fromUTF8 (bytes); };
} // namespace

TEST (PageBridge, StringsThatCannotCrossAreWrappedAndComeBackExactly)
{
    const std::vector<std::pair<const char*, juce::String>> cases {
        { "empty", "" },
        { "plain", "nord" },
        { "quotes and controls", "a\"b\\c\n\x01" },
        { "two-byte", utf8 ("0.6.0 \xc2\xb7 built 2025-01-01 10:00") },
        { "above the BMP", utf8 ("\xf0\x9f\x8e\x9b knob") },
        { "looks like a wrapped string", juce::String (pageTextMark) + "\"x\"" },
    };

    for (const auto& [name, text] : cases)
    {
        const auto sent = forPage (juce::var (text));
        EXPECT_TRUE (isAscii (sent.toString())) << name;
        EXPECT_EQ (restored (sent), text) << name;
    }

    EXPECT_EQ (forPage (juce::var ("nord")).toString(), "nord");   // plain text goes as it is
    EXPECT_EQ (forPage (juce::var (utf8 ("\xc2\xb7"))).toString(), juce::String (pageTextMark) + "\"\\u00b7\"");
}

TEST (PageBridge, ObjectsAndArraysAreCopiedWithTheirOrderAndOtherValuesStay)
{
    // The test keeps its own reference to the theme. The var placed in the array shares this
    // object, so converting it in place would show up in the check at the end.
    juce::DynamicObject::Ptr theme (new juce::DynamicObject());
    theme->setProperty ("name", utf8 ("Caf\xc3\xa9"));
    theme->setProperty ("css", ".module{}");
    juce::DynamicObject::Ptr state (new juce::DynamicObject());
    state->setProperty ("themes", juce::Array<juce::var> { juce::var (theme.get()) });
    state->setProperty ("count", 3);
    state->setProperty ("ok", true);
    state->setProperty ("nothing", juce::var());

    const auto sent = forPage (juce::var (state.get()));
    const auto json = juce::JSON::toString (sent, true);

    EXPECT_TRUE (isAscii (json)) << json;
    EXPECT_EQ (restored (sent["themes"][0]["name"]), utf8 ("Caf\xc3\xa9"));
    EXPECT_EQ (sent["themes"][0]["css"].toString(), ".module{}");
    EXPECT_EQ ((int) sent["count"], 3);
    EXPECT_TRUE ((bool) sent["ok"]);
    EXPECT_TRUE (sent["nothing"].isVoid());
    // Properties must keep the order they were added in, and "themes" was the first.
    EXPECT_EQ (sent.getDynamicObject()->getProperties().getName (0).toString(), "themes");
    EXPECT_EQ (theme->getProperty ("name").toString(), utf8 ("Caf\xc3\xa9"));   // the original is untouched
}

TEST (PageBridge, EventScriptIsAsciiAndCarriesThePayloadExactly)
{
    juce::DynamicObject::Ptr payload (new juce::DynamicObject());
    // The label gathers what could break the script: an apostrophe that would close its
    // single-quoted string, a backslash, a line break and characters outside ASCII.
    payload->setProperty ("label", utf8 ("It's \\ \xc2\xb7 \xf0\x9f\x8e\x9b\n"));
    payload->setProperty ("gr", 2.5);

    const auto script = pageEventScript ("meters", juce::var (payload.get()));
    EXPECT_TRUE (isAscii (script)) << script;

    const juce::String head = "window.__JUCE__.backend.emitByBackend(\"meters\", '";
    ASSERT_TRUE (script.startsWith (head)) << script;
    ASSERT_TRUE (script.endsWith ("');")) << script;

    // Undo the single-quoted script string the way a script engine reads it.
    const auto quoted = script.substring (head.length(), script.length() - 3);
    juce::String json;

    for (int i = 0; i < quoted.length(); ++i)
    {
        if (quoted[i] == '\\')
            ++i;
        else
            ASSERT_NE (quoted[i], '\'') << "unescaped quote ends the script string early";

        json += juce::String::charToString (quoted[i]);
    }

    const auto parsed = juce::JSON::fromString (json);
    EXPECT_EQ (parsed["label"].toString(), utf8 ("It's \\ \xc2\xb7 \xf0\x9f\x8e\x9b\n"));
    EXPECT_EQ ((double) parsed["gr"], 2.5);
}

TEST (PageBridge, WrappedNativeCompletesOnceWithTheResultMadeFitForThePage)
{
    auto native = forPage ([] (const juce::Array<juce::var>& args, juce::WebBrowserComponent::NativeFunctionCompletion complete) {
        complete (args.isEmpty() ? juce::var() : juce::var (utf8 ("\xc3\xa9")));
    });

    int completions = 0;
    juce::var result;
    native ({ 1 }, [&] (const juce::var& v) { ++completions; result = v; });
    EXPECT_EQ (completions, 1);
    EXPECT_EQ (restored (result), utf8 ("\xc3\xa9"));
    EXPECT_TRUE (isAscii (result.toString()));

    native ({}, [&] (const juce::var& v) { ++completions; result = v; });
    // The counter runs on from the first call, so 2 means one completion for each call.
    EXPECT_EQ (completions, 2);
    EXPECT_TRUE (result.isVoid());
}
