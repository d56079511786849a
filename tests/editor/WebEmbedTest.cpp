#include "PageFiles.h"
#include "TextEscape.h"

#include <gtest/gtest.h>

#include <fstream>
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
}
