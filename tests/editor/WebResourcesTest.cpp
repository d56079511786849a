/*
 * Compares what findResource returns for the test unit's page table with files on disk: the copies
 * written by the embed step, the JUCE scripts and the page's own sources. The small helpers turn a
 * path into bytes or a MIME type, with a harmless result for an unknown path, so that a miss shows
 * up as a failed comparison. One test rebuilds the served script from its sources with its own
 * escaping code, which gives an expected value independent of the embed step. The remaining tests
 * pin exact path matching and the range that makeResource takes.
 */
#include "EditorTestSupport.h"

#include "shell/editor/WebResources.h"


namespace jx::pages
{
// Declared by hand instead of through a header, so the linked program has to define it with
// exactly this signature.
WebResourceTable testunit();
}

using namespace jx;
using namespace jx::test;

namespace
{
// An unknown path gives an empty block, and two empty blocks compare equal; comparisons that rely
// on this need a size check beside them.
juce::MemoryBlock served (const juce::String& path)
{
    const auto resource = findResource (jx::pages::testunit(), path);

    if (! resource)
        return {};

    return { resource->data.data(), resource->data.size() };
}

juce::String mimeOf (const juce::String& path)
{
    const auto resource = findResource (jx::pages::testunit(), path);
    return resource ? resource->mimeType : juce::String ("<none>");
}

juce::File source (const char* path) { return juce::File (JX_SOURCE_DIR).getChildFile (path); }
juce::File juceScript (const char* name) { return juce::File (JX_JUCE_SCRIPTS_DIR).getChildFile (name); }
} // namespace

juce::File servedCopy (const char* path) { return juce::File (JX_TEST_PAGE_SERVED_DIR).getChildFile (path); }

bool isAscii (const juce::MemoryBlock& bytes)
{
    // The cast matters where char is signed: byte 0xc2 would read as -62 and slip under the 0x80
    // limit.
    for (size_t i = 0; i < bytes.getSize(); ++i)
        if ((unsigned char) bytes[i] >= 0x80)
            return false;

    return true;
}

TEST (WebResources, ServesTheFilesTheEmbedStepWroteByteExact)
{
    // The page tests serve the embed step's copies; the editor must serve the very same bytes.
    for (const auto* path : { "/index.html", "/jx-testunit.js", "/juce/index.js", "/juce/check_native_interop.js" })
    {
        // path + 1 drops the leading slash, since getChildFile takes a path starting with a slash
        // as absolute on POSIX systems and would leave the served directory.
        EXPECT_EQ (served (path), fileBytes (servedCopy (path + 1))) << path;
        EXPECT_GT (served (path).getSize(), 0u) << path;
        EXPECT_TRUE (isAscii (served (path))) << path;   // the Linux web view gets no usable charset
    }

    EXPECT_EQ (served ("/"), served ("/index.html"));
    EXPECT_EQ (served ("/juce/index.js"), fileBytes (juceScript ("index.js")));   // ASCII already: unchanged
    EXPECT_EQ (served ("/juce/check_native_interop.js"), fileBytes (juceScript ("check_native_interop.js")));
    // Pins the script's length as well, so a different index.js fails here even when served and
    // source bytes still agree.
    EXPECT_EQ (served ("/juce/index.js").getSize(), 17959u);

    EXPECT_EQ (mimeOf ("/"), "text/html; charset=utf-8");
    EXPECT_EQ (mimeOf ("/index.html"), "text/html; charset=utf-8");
    EXPECT_EQ (mimeOf ("/jx-testunit.js"), "text/javascript");
    EXPECT_EQ (mimeOf ("/juce/index.js"), "text/javascript");
    EXPECT_EQ (mimeOf ("/juce/check_native_interop.js"), "text/javascript");
}

TEST (WebResources, NonAsciiSourceTextIsServedEscaped)
{
    // The test page carries non-ASCII text on purpose: a title in markup, strings in the script.
    const auto page = served ("/index.html").toString();
    // Markup uses HTML character references: U+00B7 becomes &#xb7; and U+03A9 becomes &#x3a9;,
    // without zero padding.
    EXPECT_TRUE (page.contains ("<title>JX Test Unit &#xb7; &#x3a9;</title>")) << page;

    const auto script = served ("/jx-testunit.js").toString();
    EXPECT_TRUE (script.contains ("<h1>JX Test Unit \\u00b7 \\u03a9</h1>")) << script;
    EXPECT_TRUE (script.contains ("\\u00b7 \\u03a9 \\ud83c\\udf9b")) << script;
}

TEST (WebResources, ModuleScriptIsTheBundleJoinedInOrder)
{
    juce::StringArray parts;

    for (const auto* file : { "web/shared/bus.js", "web/shared/module.js", "web/shared/controls.js",
                              "tests/testunit/web/testunit-module.js" })
        parts.add (fileBytes (source (file)).toString());

    const auto main = parts.joinIntoString ("\n");
    // Guards the test itself: the sources must hold two-byte and four-byte UTF-8 characters, or
    // the escape branches below would go unused.
    ASSERT_TRUE (main.contains (juce::String::fromUTF8 ("\xc2\xb7 \xce\xa9 \xf0\x9f\x8e\x9b")));

    // Every character outside ASCII becomes a \uXXXX escape of its UTF-16 units.
    juce::String escaped;

    for (auto p = main.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = (uint32_t) *p;

        if (c < 0x80u)
        {
            escaped << juce::String::charToString ((juce::juce_wchar) c);
            continue;
        }

        const auto unit = [&escaped] (uint32_t u) { escaped << "\\u" << juce::String::toHexString ((int) u).paddedLeft ('0', 4); };

        if (c >= 0x10000u)
        {
            // A surrogate pair, for example U+1F39B: less 0x10000 it is 0xf39b, whose upper bits
            // 0x3c give d83c and whose low ten bits 0x39b give df9b.
            unit (0xd800u + ((c - 0x10000u) >> 10));
            unit (0xdc00u + ((c - 0x10000u) & 0x3ffu));
        }
        else
        {
            unit (c);
        }
    }

    EXPECT_EQ (served ("/jx-testunit.js").toString(), escaped);
}

TEST (WebResources, AnswersNothingForAnyOtherPath)
{
    // Lookup is by exact string: case, queries, extra slashes, dot segments and spaces are not
    // normalised, and the empty path is no alias for "/".
    for (const auto* path : { "", "/INDEX.HTML", "/Index.html", "/index.htm", "index.html", "//index.html",
                              "/index.html?x=1", "/index.html/", "/./index.html", "/juce/../index.html",
                              "/juce/", "/juce/Index.js", "/JUCE/index.js", "/juce/package.json",
                              "/jx-testunit.bundle", "/testunit-module.js", "/../CMakeLists.txt", " /", "/ " })
        EXPECT_FALSE (findResource (jx::pages::testunit(), path).has_value()) << path;
}

TEST (WebResources, MakeResourceCopiesTheRange)
{
    const char bytes[] = { 'a', 'b', 'c', 'd' };
    // The range leaves out one byte at each end, so an offset or length wrong by one would show.
    const auto resource = makeResource (bytes + 1, 2, "text/plain");
    ASSERT_EQ (resource.data.size(), 2u);
    EXPECT_EQ ((char) resource.data[0], 'b');
    EXPECT_EQ ((char) resource.data[1], 'c');
    EXPECT_EQ (resource.mimeType, "text/plain");
}
