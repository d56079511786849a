/*
 * Tests the step that turns a page and its scripts into plain ASCII files to serve or embed. It
 * starts with the escaping of script, style and markup text, goes on to finding script tags and
 * writing scripts into them, and ends with buildServedFiles, which combines both on files in a
 * scratch folder. Failure cases compare parts of the error text, since that text must name the
 * file or tag at fault.
 */
#include "PageFiles.h"
#include "PageScripts.h"
#include "TextEscape.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <random>
#include <tuple>

using namespace jx::webembed;

namespace
{
struct EscapeCase
{
    const char* name;
    std::string input;
    std::string expected;
};

// Takes the escaper as a function pointer so that script, style and markup share one loop. The
// ASCII check is separate from the comparison, so it also catches an expected text that is itself
// not ASCII.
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

    // Binary mode keeps CR LF and LF as given on every platform. The temporary stream closes at
    // the end of its statement, so the file is complete when the path is returned.
    fs::path write (const std::string& name, const std::string& text) const
    {
        const auto file = path / name;
        fs::create_directories (file.parent_path());
        std::ofstream (file, std::ios::binary) << text;
        return file;
    }

    // Initialised before the constructor body that creates the folder. The random suffix keeps
    // parallel runs apart.
    fs::path path = fs::temp_directory_path() / ("jx-webembed-" + std::to_string (std::random_device {}()));
};
} // namespace

TEST (WebEmbedEscape, ScriptTextKeepsItsMeaning)
{
    // U+1F600 less 0x10000 is 0xf600; its upper ten bits give d83d and its lower ten de00. A
    // single backslash before the character is reused, because a second one would turn the escape
    // into a literal backslash followed by "u00b7". After two backslashes, which already stand for
    // one literal backslash, the escape needs its own.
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
    // A CSS escape takes hex digits until something ends it, so a space is added, which the CSS
    // parser swallows. That is why "· x" comes out with two spaces: one ends the escape, the other
    // is the original. CSS escapes hold a whole code point, so no surrogate pair is needed.
    expectCases ({
        { "content string", ".a::after { content: \"\xe2\x80\xa2\"; }", ".a::after { content: \"\\2022 \"; }" },
        { "a following space survives", "\"\xc2\xb7 x\"", "\"\\b7  x\"" },
        { "above the BMP is one escape", "\"\xf0\x9f\x98\x80\"", "\"\\1f600 \"" },
    }, escapeStyle);
}

TEST (WebEmbedEscape, MarkupUsesReferencesOutsideInlineScriptAndStyle)
{
    // Browsers do not decode character references inside script and style elements, so the text
    // there gets the escapes of its own language. The element name must match as a whole and in
    // any case: "scripts" is ordinary markup, "STYLE" is a style.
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
    // In order: a lead byte with nothing after it, a byte that UTF-8 never uses, an overlong form
    // of "/", an encoded surrogate, a code point above U+10FFFF and a three-byte character cut
    // short.
    for (const std::string bad : { std::string ("\xc2"), std::string ("a\xff"), std::string ("\xc0\xaf"),
                                   std::string ("\xed\xa0\x80"), std::string ("\xf4\x90\x80\x80"), std::string ("\xe2\x82") })
        EXPECT_THROW (escapeScript (bad), EncodingError) << bad.size();

    // The literal is split because a hex escape takes as many digits as follow, and a, b and c are
    // hex digits.
    EXPECT_EQ (withoutByteOrderMark ("\xef\xbb\xbf" "abc"), "abc");
    EXPECT_EQ (withoutByteOrderMark ("abc"), "abc");
}

TEST (WebEmbedScripts, FindsTheScriptsAPageLoads)
{
    struct Case
    {
        const char* name;
        std::string markup;
        std::vector<std::pair<std::string, bool>> expected;   // src, written in
    };

    // A tag counts only where a browser would see an element, so the same characters inside a
    // comment, a script string or a style give nothing. Tag and attribute names match in any case,
    // and src may be quoted either way or not at all.
    for (const auto& c : std::vector<Case> {
             { "served", "<head><script src=\"./a.js\"></script></head>", { { "./a.js", false } } },
             { "written in, any case", "<SCRIPT DATA-JX-INLINE SRC=./a.js></SCRIPT>", { { "./a.js", true } } },
             { "in order", "<script src=\"./a.js\"></script><script src='b.js' data-jx-inline=\"\"></script>",
               { { "./a.js", false }, { "b.js", true } } },
             { "scripts without a src are the page's own", "<script type=\"module\">go();</script>", {} },
             { "not inside a comment", "<!-- <script src=\"./a.js\"></script> -->", {} },
             { "not inside a script", "<script>s = '<script src=\"./a.js\">';</script>", {} },
             { "not inside a style", "<style>/* <script src=\"./a.js\"></script> */</style>", {} },
             { "not a script element", "<scripts src=\"./a.js\"></scripts>", {} },
         })
    {
        std::vector<std::pair<std::string, bool>> found;

        for (const auto& reference : scriptReferences (c.markup))
            found.emplace_back (reference.src, reference.inlined);

        EXPECT_EQ (found, c.expected) << c.name;
    }
}

TEST (WebEmbedScripts, WritesAScriptIntoThePage)
{
    // The tag loses src and data-jx-inline, keeps its other attributes, and the script text lands
    // between the tags. Blank content is replaced, and the end tag comes out as "</script>"
    // however it was spelled. A '>' inside quotes must not end the tag.
    for (const auto& c : std::vector<EscapeCase> {
             { "plain", "<p></p><script src=\"./a.js\" data-jx-inline></script><p></p>", "<p></p><script>A();</script><p></p>" },
             { "other attributes stay", "<script type=\"module\" data-jx-inline src='./a.js' defer></script>",
               "<script type=\"module\" defer>A();</script>" },
             { "any case, unquoted, blank content", "<SCRIPT DATA-JX-INLINE SRC=./a.js>\n  </SCRIPT >", "<SCRIPT>A();</script>" },
             { "quoted '>' in another attribute", "<script title=\"a>b\" data-jx-inline src=\"./a.js\"></script>",
               "<script title=\"a>b\">A();</script>" },
             { "the page's own scripts stay", "<script src=\"./a.js\" data-jx-inline></script><script>go();</script>",
               "<script>A();</script><script>go();</script>" },
         })
    {
        const auto references = scriptReferences (c.input);
        // One reference even where the page has a second script, since a script without src is not
        // a reference.
        ASSERT_EQ (references.size(), 1u) << c.name;
        EXPECT_EQ (writeScriptIn (c.input, references.front(), "A();"), c.expected) << c.name;
    }
}

TEST (WebEmbedScripts, RejectsScriptsThePageCannotHold)
{
    // Returns the first error, whether finding or writing raised it. "accepted" contains none of
    // the expected fragments, so a missing rejection fails the check below with a readable
    // message.
    const auto problemWith = [] (const std::string& markup, const std::string& text) {
        try
        {
            for (const auto& reference : scriptReferences (markup))
                writeScriptIn (markup, reference, text);
        }
        catch (const ScriptTagError& e)
        {
            return std::string (e.what());
        }

        return std::string ("accepted");
    };

    // The last two texts would break the page: a browser ends the script element at the first
    // "</script" in any case, even inside a string, and "<!--" can change where it sees the
    // element end.
    for (const auto& [markup, text, problem] : std::vector<std::tuple<std::string, std::string, std::string>> {
             { "<script data-jx-inline></script>", "A();", "needs a src naming the script" },
             { "<script src=\"./a.js\" data-jx-inline=\"../b.js\"></script>", "A();", "./a.js gives data-jx-inline a value (\"../b.js\")" },
             { "<script src=\"./a.js\" data-jx-inline>old();</script>", "A();", "./a.js to write in is not empty" },
             { "<script src=\"./a.js\" data-jx-inline>", "A();", "./a.js to write in is not closed" },
             { "<script src=\"./a.js\" data-jx-inline></script>", "x = '</SCRIPT>';",
               "./a.js cannot be written into the page: its text holds \"</script\"" },
             { "<script src=\"./a.js\" data-jx-inline></script>", "a <!-- b", "its text holds \"<!--\"" },
         })
    {
        const auto found = problemWith (markup, text);
        EXPECT_NE (found.find (problem), std::string::npos) << markup << ": " << found;
    }
}

TEST (WebEmbedFiles, ServesTheBundleAsThePageScriptAndEscapesEveryFile)
{
    ScratchFolder folder;
    const auto page = folder.write ("web/index.html", "<title>A \xc2\xb7 B</title><script src=\"./jx-x.js\"></script>");
    // The byte-order mark must go, or it would end up inside the joined script.
    folder.write ("shared/one.js", "\xef\xbb\xbf" "const one = '\xc2\xb7';");
    folder.write ("web/two.js", "const two = 2;\n");
    // Covers what a list may contain: a comment, a blank line, a CR LF ending and spaces around a
    // name. The paths are relative to the list's own folder, so ../shared/one.js leads from web to
    // shared.
    const auto list = folder.write ("web/jx-x.bundle", "# comment\n\n../shared/one.js\r\n  two.js  \n");
    folder.write ("juce/index.js", "export {};");
    folder.write ("juce/check_native_interop.js", "check();");

    // The list given, or the one beside the page: the same files.
    for (const auto& bundle : { std::optional<fs::path> (list), std::optional<fs::path>() })
    {
        std::vector<fs::path> inputs;
        const auto files = buildServedFiles ({ page, bundle, folder.path / "juce" }, inputs);

        // The page, its bundled script and the two files from the juce folder, in that order.
        ASSERT_EQ (files.size(), 4u);
        EXPECT_EQ (files[0].path, "/index.html");
        EXPECT_EQ (files[0].mimeType, "text/html; charset=utf-8");
        EXPECT_EQ (files[0].bytes, "<title>A &#xb7; B</title><script src=\"./jx-x.js\"></script>");
        EXPECT_EQ (files[1].path, "/jx-x.js");
        EXPECT_EQ (files[1].mimeType, "text/javascript");
        // The parts are joined with a newline: one.js ends without one, and without the join its
        // last line would run into two.js.
        EXPECT_EQ (files[1].bytes, "const one = '\\u00b7';\nconst two = 2;\n");
        EXPECT_EQ (files[2].path, "/juce/index.js");
        EXPECT_EQ (files[2].bytes, "export {};");
        EXPECT_EQ (files[3].path, "/juce/check_native_interop.js");
        // Inputs are the sources read, not the files served: the page, the list, its two scripts
        // and the two juce files.
        EXPECT_EQ (inputs.size(), 6u);
        EXPECT_EQ (inputs[1], list.lexically_normal());
    }

    std::vector<fs::path> inputs;
    const auto files = buildServedFiles ({ page, list, folder.path / "juce" }, inputs);
    writeServedFiles (files, folder.path / "out");
    std::ifstream served (folder.path / "out" / "juce" / "check_native_interop.js");
    EXPECT_EQ (std::string (std::istreambuf_iterator<char> (served), {}), "check();");

    const auto source = embeddedSource (files, "jx::test::page");
    // file1 is the second entry, counted from zero, and the size is that of the escaped text, not
    // of the sources.
    EXPECT_NE (source.find ("{ \"/jx-x.js\", file1, " + std::to_string (files[1].bytes.size()) + ", \"text/javascript\" }"),
               std::string::npos);
    EXPECT_NE (source.find ("namespace jx::test"), std::string::npos);
}

TEST (WebEmbedFiles, SingleDocumentPageHoldsItsBundleAndServesNoScript)
{
    ScratchFolder folder;
    const auto shared = folder.write ("web/shared/bus.js", "\xef\xbb\xbf" "const MARK = '\xc2\xb7';\n");
    folder.write ("plugins/x/web/x-module.js", "go();");
    // Three levels up from plugins/x/web is the scratch folder itself, so the first entry reaches
    // web/shared.
    const auto list = folder.write ("plugins/x/web/jx-x.bundle", "../../../web/shared/bus.js\nx-module.js\n");
    const auto page = folder.write ("plugins/x/web/index.html",
                                    "<title>\xc2\xb7</title>\n<script src=\"./jx-x.js\" data-jx-inline></script>\n"
                                    "<script type=\"module\">f('\xe2\x80\x94');</script>");

    std::vector<fs::path> inputs;
    // With no list given, jx-x.bundle is found beside the page from the script's name; with no
    // juce folder, no juce files are added.
    const auto files = buildServedFiles ({ page, std::nullopt, std::nullopt }, inputs);

    ASSERT_EQ (files.size(), 1u);
    // bus.js already ends in a newline and the join adds another, hence the empty line before
    // go(). The page's own script is escaped as JavaScript, not with character references.
    EXPECT_EQ (files[0].bytes, "<title>&#xb7;</title>\n<script>const MARK = '\\u00b7';\n\ngo();</script>\n"
                               "<script type=\"module\">f('\\u2014');</script>");
    EXPECT_TRUE (isAscii (files[0].bytes));
    // The page, the list and both scripts still count as inputs, although only one file is served.
    ASSERT_EQ (inputs.size(), 4u);
    EXPECT_EQ (inputs[1], list);
    // Reported without the "../../../" steps through which the list reaches it.
    EXPECT_EQ (inputs[2], shared.lexically_normal());
}

TEST (WebEmbedFiles, PageAndBundleMustAgreeOnThePageScript)
{
    ScratchFolder folder;
    folder.write ("a.js", "A();");
    const auto list = folder.write ("jx-x.bundle", "a.js\n");
    // This list exists while jx-y.bundle does not, which separates the case that finds its list
    // from the one that reports it missing.
    folder.write ("jx-z.bundle", "a.js\n");

    // Rewrites index.html for each call and turns either outcome into text: the number of files
    // served, or the error message.
    const auto failure = [&] (const std::string& markup, const std::optional<fs::path>& bundle) {
        const auto page = folder.write ("index.html", markup);
        std::vector<fs::path> inputs;

        try
        {
            return std::to_string (buildServedFiles ({ page, bundle, std::nullopt }, inputs).size()) + " files";
        }
        catch (const std::runtime_error& e)
        {
            return std::string (e.what());
        }
    };

    // "2 files" means the page plus its script. A page without scripts is fine on its own but not
    // when a list is given, since the script made from it would never load. A src must be "./" and
    // a bare file name: both the form without "./" and the one with a subfolder are refused.
    for (const auto& [markup, bundle, expected] : std::vector<std::tuple<std::string, std::optional<fs::path>, std::string>> {
             { "<p></p>", std::nullopt, "1 files" },
             { "<script src=\"./jx-x.js\"></script>", std::nullopt, "2 files" },
             { "<script src=\"./jx-z.js\"></script>", std::nullopt, "2 files" },
             { "<p></p>", list, "never loads ./jx-x.js, the script" },
             { "<script src=\"./jx-z.js\"></script>", list, "loads ./jx-z.js, but " + list.string() + " makes ./jx-x.js" },
             { "<script src=\"./jx-y.js\"></script>", std::nullopt, "loads ./jx-y.js, made from " + (folder.path / "jx-y.bundle").string() + ", which does not exist" },
             { "<script src=\"./jx-x.js\"></script><script src=\"./jx-x.js\" data-jx-inline></script>", list, "loads 2 scripts" },
             { "<script src=\"jx-x.js\"></script>", list, "loads jx-x.js; a page loads only ./<tag>.js" },
             { "<script src=\"./lib/jx-x.js\"></script>", list, "loads ./lib/jx-x.js; a page loads only" },
             { "<script src=\"./jx-x.js\" data-jx-inline>x</script>", list, "index.html: the script ./jx-x.js to write in is not empty" },
         })
        EXPECT_NE (failure (markup, bundle).find (expected), std::string::npos) << markup << ": " << failure (markup, bundle);
}

TEST (WebEmbedFiles, MissingOrBrokenSourcesFailWithTheFileName)
{
    ScratchFolder folder;
    const auto page = folder.write ("index.html", "<script src=\"./a.js\"></script>");
    const auto missing = folder.write ("a.bundle", "nope.js\n");
    // The page loads ./a.js, so this list must be called a.bundle as well; a folder of its own
    // keeps it apart from the first.
    folder.write ("b/a.bundle", "../bad.js\n");
    // The opening quote is byte 0, so the error has to point at byte 1.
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

    // The message names the script that the list asks for, not just the list.
    EXPECT_NE (failure ({ page, missing, std::nullopt }).find ("nope.js, which does not exist"), std::string::npos);
    EXPECT_NE (failure ({ page, folder.path / "b" / "a.bundle", std::nullopt }).find ("bad.js: invalid UTF-8 at byte 1"),
               std::string::npos);
    EXPECT_NE (failure ({ folder.path / "none.html", std::nullopt, std::nullopt }).find ("none.html: cannot be read"),
               std::string::npos);
    // This page loads no script, so the absent juce folder is the only thing that can fail, and
    // index.js is the first file looked for there.
    EXPECT_NE (failure ({ folder.write ("plain.html", "<p></p>"), std::nullopt, folder.path / "nojuce" })
                   .find ((folder.path / "nojuce" / "index.js").string() + ": cannot be read"),
               std::string::npos);
}
