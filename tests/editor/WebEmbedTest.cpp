#include "InlineScripts.h"
#include "PageFiles.h"
#include "TextEscape.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>

using namespace jx::webembed;

namespace
{
struct EscapeCase
{
    const char* name;
    std::string input;
    std::string expected;
};

void expectCases (const std::vector<EscapeCase>& cases, std::string (*escape) (std::string_view))
{
    for (const auto& c : cases)
    {
        const auto out = escape (c.input);
        EXPECT_EQ (out, c.expected) << c.name;
        EXPECT_TRUE (isAscii (out)) << c.name;
    }
}

struct ScratchFolder
{
    ScratchFolder() { fs::create_directories (path); }
    ~ScratchFolder() { fs::remove_all (path); }

    fs::path write (const std::string& name, const std::string& text) const
    {
        const auto file = path / name;
        fs::create_directories (file.parent_path());
        std::ofstream (file, std::ios::binary) << text;
        return file;
    }

    fs::path path = fs::temp_directory_path() / ("jx-webembed-" + std::to_string (std::random_device {}()));
};
} // namespace

TEST (WebEmbedEscape, ScriptTextKeepsItsMeaning)
{
    expectCases ({
        { "ascii untouched", "const a = `x${1}` / 2; // \\u00b7 stays", "const a = `x${1}` / 2; // \\u00b7 stays" },
        { "two-byte", "\"A \xc2\xb7 B\"", "\"A \\u00b7 B\"" },
        { "three-byte", "`Rear \xe2\x87\x84`", "`Rear \\u21c4`" },
        { "above the BMP as a surrogate pair", "'\xf0\x9f\x98\x80'", "'\\ud83d\\ude00'" },
        { "regex and comment", "/[\xc2\xb5]s/; /* \xe2\x80\x94 */", "/[\\u00b5]s/; /* \\u2014 */" },
        { "identity escape reuses the backslash", "'\\\xc2\xb7'", "'\\u00b7'" },
        { "escaped backslash stays literal", "'\\\\\xc2\xb7'", "'\\\\\\u00b7'" },
        { "identity escape before a pair", "'\\\xf0\x9f\x98\x80'", "'\\ud83d\\ude00'" },
    }, escapeScript);
}

TEST (WebEmbedEscape, StyleTextKeepsItsMeaning)
{
    expectCases ({
        { "content string", ".a::after { content: \"\xe2\x80\xa2\"; }", ".a::after { content: \"\\2022 \"; }" },
        { "a following space survives", "\"\xc2\xb7 x\"", "\"\\b7  x\"" },
        { "above the BMP is one escape", "\"\xf0\x9f\x98\x80\"", "\"\\1f600 \"" },
    }, escapeStyle);
}

TEST (WebEmbedEscape, MarkupUsesReferencesOutsideInlineScriptAndStyle)
{
    expectCases ({
        { "text and attribute", "<p title=\"\xc2\xb7\">A \xe2\x80\x94 B</p>", "<p title=\"&#xb7;\">A &#x2014; B</p>" },
        { "inline script", "<script type=\"module\">f(\"\xc2\xb7\");</script>\xc2\xb7",
          "<script type=\"module\">f(\"\\u00b7\");</script>&#xb7;" },
        { "inline style", "<STYLE>b::after{content:\"\xc2\xb7\"}</STYLE>", "<STYLE>b::after{content:\"\\b7 \"}</STYLE>" },
        { "not a script element", "<scripts>\xc2\xb7</scripts>", "<scripts>&#xb7;</scripts>" },
        { "unclosed script runs to the end", "<script>'\xc2\xb7'", "<script>'\\u00b7'" },
        { "stray angle bracket", "a < b \xc2\xb7", "a < b &#xb7;" },
    }, escapeMarkup);
}

TEST (WebEmbedEscape, RejectsTextThatIsNotUtf8)
{
    for (const std::string bad : { std::string ("\xc2"), std::string ("a\xff"), std::string ("\xc0\xaf"),
                                   std::string ("\xed\xa0\x80"), std::string ("\xf4\x90\x80\x80"), std::string ("\xe2\x82") })
        EXPECT_THROW (escapeScript (bad), EncodingError) << bad.size();

    EXPECT_EQ (withoutByteOrderMark ("\xef\xbb\xbf" "abc"), "abc");
    EXPECT_EQ (withoutByteOrderMark ("abc"), "abc");
}

TEST (WebEmbedInline, IncludesBecomeInlineScripts)
{
    const std::map<std::string, std::string> scripts { { "a.js", "A();" }, { "../b.js", "B();" } };
    const auto load = [&] (const std::string& reference) { return scripts.at (reference); };

    const std::vector<EscapeCase> cases {
        { "plain", "<p></p><script data-jx-inline=\"a.js\"></script><p></p>", "<p></p><script>A();</script><p></p>" },
        { "other attributes stay", "<script type=\"module\" data-jx-inline='a.js' defer></script>",
          "<script type=\"module\" defer>A();</script>" },
        { "any case, unquoted, blank content", "<SCRIPT DATA-JX-INLINE=../b.js>\n  </SCRIPT >", "<SCRIPT>B();</script>" },
        { "quoted '>' in another attribute", "<script title=\"a>b\" data-jx-inline=\"a.js\"></script>",
          "<script title=\"a>b\">A();</script>" },
        { "two includes, then a page script", "<script data-jx-inline=\"a.js\"></script><script data-jx-inline=\"../b.js\"></script><script>go();</script>",
          "<script>A();</script><script>B();</script><script>go();</script>" },
        { "not inside a comment", "<!-- <script data-jx-inline=\"a.js\"></script> -->", "<!-- <script data-jx-inline=\"a.js\"></script> -->" },
        { "not inside a script", "<script>s = '<script data-jx-inline=\"a.js\">';</script>",
          "<script>s = '<script data-jx-inline=\"a.js\">';</script>" },
        { "not inside a style", "<style>/* <script data-jx-inline=\"a.js\"></script> */</style>",
          "<style>/* <script data-jx-inline=\"a.js\"></script> */</style>" },
        { "no includes", "<scripts data-jx-inline=\"a.js\"></scripts>", "<scripts data-jx-inline=\"a.js\"></scripts>" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (inlineScripts (c.input, load), c.expected) << c.name;
}

TEST (WebEmbedInline, RejectsIncludesThePageCannotHold)
{
    const auto load = [] (const std::string& reference) {
        return reference == "ends.js" ? std::string ("x = '</SCRIPT>';") : reference == "comment.js" ? std::string ("a <!-- b") : std::string ("A();");
    };

    for (const auto& [markup, problem] : std::vector<std::pair<std::string, std::string>> {
             { "<script data-jx-inline=\"a.js\">old();</script>", "a.js is not empty" },
             { "<script data-jx-inline=\"a.js\" src=\"a.js\"></script>", "a.js also has a src" },
             { "<script data-jx-inline=\"\"></script>", "names no file" },
             { "<script data-jx-inline=\"a.js\">", "a.js is not closed" },
             { "<script data-jx-inline=\"ends.js\"></script>", "ends.js cannot be inlined: its text holds \"</script\"" },
             { "<script data-jx-inline=\"comment.js\"></script>", "comment.js cannot be inlined: its text holds \"<!--\"" },
         })
    {
        try
        {
            inlineScripts (markup, load);
            ADD_FAILURE() << markup << ": accepted";
        }
        catch (const InlineError& e)
        {
            EXPECT_NE (std::string (e.what()).find (problem), std::string::npos) << markup << ": " << e.what();
        }
    }
}

TEST (WebEmbedFiles, JoinsTheBundleInOrderAndEscapesEveryServedFile)
{
    ScratchFolder folder;
    const auto page = folder.write ("web/index.html", "<title>A \xc2\xb7 B</title>");
    folder.write ("shared/one.js", "\xef\xbb\xbf" "const one = '\xc2\xb7';");
    folder.write ("web/two.js", "const two = 2;\n");
    const auto list = folder.write ("web/jx-x.bundle", "# comment\n\n../shared/one.js\r\n  two.js  \n");
    folder.write ("juce/index.js", "export {};");
    folder.write ("juce/check_native_interop.js", "check();");

    std::vector<fs::path> inputs;
    const auto files = buildServedFiles ({ page, list, folder.path / "juce" }, inputs);

    ASSERT_EQ (files.size(), 4u);
    EXPECT_EQ (files[0].path, "/index.html");
    EXPECT_EQ (files[0].mimeType, "text/html; charset=utf-8");
    EXPECT_EQ (files[0].bytes, "<title>A &#xb7; B</title>");
    EXPECT_EQ (files[1].path, "/jx-x.js");
    EXPECT_EQ (files[1].mimeType, "text/javascript");
    EXPECT_EQ (files[1].bytes, "const one = '\\u00b7';\nconst two = 2;\n");
    EXPECT_EQ (files[2].path, "/juce/index.js");
    EXPECT_EQ (files[2].bytes, "export {};");
    EXPECT_EQ (files[3].path, "/juce/check_native_interop.js");
    EXPECT_EQ (inputs.size(), 6u);

    writeServedFiles (files, folder.path / "out");
    std::ifstream served (folder.path / "out" / "juce" / "check_native_interop.js");
    EXPECT_EQ (std::string (std::istreambuf_iterator<char> (served), {}), "check();");

    const auto source = embeddedSource (files, "jx::test::page");
    EXPECT_NE (source.find ("{ \"/jx-x.js\", file1, " + std::to_string (files[1].bytes.size()) + ", \"text/javascript\" }"),
               std::string::npos);
    EXPECT_NE (source.find ("namespace jx::test"), std::string::npos);
}

TEST (WebEmbedFiles, PageIncludesAreEscapedAndTracked)
{
    ScratchFolder folder;
    const auto shared = folder.write ("web/shared/bus.js", "\xef\xbb\xbf" "const MARK = '\xc2\xb7';\n");
    const auto page = folder.write ("plugins/x/web/index.html",
                                    "<title>\xc2\xb7</title>\n<script data-jx-inline=\"../../../web/shared/bus.js\"></script>\n"
                                    "<script type=\"module\">f('\xe2\x80\x94');</script>");

    std::vector<fs::path> inputs;
    const auto files = buildServedFiles ({ page, std::nullopt, std::nullopt }, inputs);

    ASSERT_EQ (files.size(), 1u);
    EXPECT_EQ (files[0].bytes, "<title>&#xb7;</title>\n<script>const MARK = '\\u00b7';\n</script>\n"
                               "<script type=\"module\">f('\\u2014');</script>");
    EXPECT_TRUE (isAscii (files[0].bytes));
    ASSERT_EQ (inputs.size(), 2u);
    EXPECT_EQ (inputs[1], shared.lexically_normal());
}

TEST (WebEmbedFiles, MissingOrBrokenSourcesFailWithTheFileName)
{
    ScratchFolder folder;
    const auto page = folder.write ("index.html", "<p></p>");
    const auto missing = folder.write ("a.bundle", "nope.js\n");
    const auto broken = folder.write ("b.bundle", "bad.js\n");
    folder.write ("bad.js", "'\xff'");

    const auto failure = [&] (const PageSources& sources) {
        std::vector<fs::path> inputs;

        try
        {
            buildServedFiles (sources, inputs);
        }
        catch (const std::runtime_error& e)
        {
            return std::string (e.what());
        }

        return std::string ("no error");
    };

    EXPECT_NE (failure ({ page, missing, std::nullopt }).find ("nope.js, which does not exist"), std::string::npos);
    EXPECT_NE (failure ({ page, broken, std::nullopt }).find ("bad.js: invalid UTF-8 at byte 1"), std::string::npos);
    EXPECT_NE (failure ({ folder.path / "none.html", std::nullopt, std::nullopt }).find ("none.html: cannot be read"),
               std::string::npos);

    const auto includesMissing = folder.write ("m.html", "<script data-jx-inline=\"gone.js\"></script>");
    const auto includesBroken = folder.write ("n.html", "<script data-jx-inline=\"bad.js\"></script>");
    const auto includesBadly = folder.write ("o.html", "<script data-jx-inline=\"bad.js\">x</script>");
    EXPECT_NE (failure ({ includesMissing, std::nullopt, std::nullopt }).find ("m.html inlines gone.js, which does not exist"),
               std::string::npos);
    EXPECT_NE (failure ({ includesBroken, std::nullopt, std::nullopt }).find ("bad.js: invalid UTF-8 at byte 1"),
               std::string::npos);
    EXPECT_NE (failure ({ includesBadly, std::nullopt, std::nullopt }).find ("o.html: the script inlining bad.js is not empty"),
               std::string::npos);
}
