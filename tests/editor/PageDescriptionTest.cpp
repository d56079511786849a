/*
 * Checks how a plugin's description is written into a page's markup as a script that sets
 * window.jxPluginDescription. Each test builds a description with describedAs, passes it through
 * withPageDescription and examines the markup that comes out, either by position or by parsing the
 * description back with readBack.
 */
#include "EditorTestSupport.h"

#include "shell/editor/PageDescription.h"

using namespace jx;

namespace
{
juce::var describedAs (const juce::String& presetName)
{
    // The objects are reference counted, and the vars they are put into take over their ownership.
    auto* description = new juce::DynamicObject();
    auto* preset = new juce::DynamicObject();
    preset->setProperty ("name", presetName);
    description->setProperty ("presets", juce::Array<juce::var> { juce::var (preset) });
    return description;
}

// The description the page would read back from the script written into `markup`.
juce::var readBack (const std::string& markup)
{
    const std::string open = "<script>window.jxPluginDescription = ";
    const auto begin = markup.find (open);
    const auto end = markup.find (";</script>", begin);

    // A missing opening or closing text gives a void value, and must be ruled out before the
    // positions are used to cut the string.
    if (begin == std::string::npos || end == std::string::npos)
        return {};

    return juce::JSON::parse (juce::String (markup.substr (begin + open.size(), end - begin - open.size())));
}
} // namespace

TEST (PageDescription, GoesInFrontOfThePagesFirstScriptElseAtTheEnd)
{
    const auto description = describedAs ("Flat");

    // The first page's opening script tag is in capitals, so the search has to ignore case or it
    // would pick the second script. The other page has no script at all.
    for (const auto& [markup, before] : std::vector<std::pair<std::string, std::string>> {
             { "<head><SCRIPT src=\"./jx-x.js\"></SCRIPT><script>b()</script></head>", "<SCRIPT src" },
             { "<head><style>p{}</style></head><body></body>", "" },
         })
    {
        const auto out = withPageDescription (markup, description);
        const auto at = out.find ("<script>window.jxPluginDescription");
        ASSERT_NE (at, std::string::npos) << markup;
        // The 10 is the length of the closing tag plus its line break. Cutting the inserted script
        // out again must leave the markup exactly as it was.
        EXPECT_EQ (out.substr (0, at) + out.substr (out.find ("</script>\n", at) + 10), markup) << "the page is kept";

        if (before.empty())
            EXPECT_EQ (out.find ("</script>\n", at) + 10, out.size()) << "at the end";
        else
            EXPECT_EQ (out.find (before), out.find ("</script>\n", at) + 10) << "in front of the first script";
    }
}

TEST (PageDescription, NamesThatCouldEndTheScriptOrAreNotAsciiReadBackUnchanged)
{
    const auto name = juce::String::fromUTF8 ("Mix Finish \xc2\xb7 30 </script><script>alert(1)</script> <!--");
    const auto out = withPageDescription ("<script src=\"./jx-x.js\"></script>", describedAs (name));

    // Where char is signed, bytes from 0x80 up are negative and would pass the comparison without
    // the cast.
    EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (char c) { return (unsigned char) c < 0x80; })) << out;
    // A browser ends a script at the first closing tag, even inside a string literal. Adding 1
    // skips the semicolon, so equality means the name put no closing tag ahead of the real one.
    EXPECT_EQ (out.find ("</script>"), out.find (";</script>") + 1) << "the first end tag is the description's own";
    EXPECT_EQ (readBack (out)["presets"][0]["name"].toString(), name);
}
