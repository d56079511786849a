#include "EditorTestSupport.h"

#include "editor/WebResources.h"

namespace jx::test
{
WebResourceTable testPageResources();
}

using namespace jx;
using namespace jx::test;

namespace
{
juce::MemoryBlock served (const juce::String& path)
{
    const auto resource = findResource (testPageResources(), path);

    if (! resource)
        return {};

    return { resource->data.data(), resource->data.size() };
}

juce::String mimeOf (const juce::String& path)
{
    const auto resource = findResource (testPageResources(), path);
    return resource ? resource->mimeType : juce::String ("<none>");
}

juce::File source (const char* path) { return juce::File (JX_SOURCE_DIR).getChildFile (path); }
juce::File juceScript (const char* name) { return juce::File (JX_JUCE_SCRIPTS_DIR).getChildFile (name); }
} // namespace

TEST (WebResources, ServesThePageAndTheFrameworkScriptsByteExact)
{
    const auto page = fileBytes (source ("tests/editor/page/index.html"));
    EXPECT_EQ (served ("/"), page);
    EXPECT_EQ (served ("/index.html"), page);
    EXPECT_EQ (served ("/juce/index.js"), fileBytes (juceScript ("index.js")));
    EXPECT_EQ (served ("/juce/check_native_interop.js"), fileBytes (juceScript ("check_native_interop.js")));
    EXPECT_EQ (served ("/juce/index.js").getSize(), 17959u);

    EXPECT_EQ (mimeOf ("/"), "text/html; charset=utf-8");
    EXPECT_EQ (mimeOf ("/index.html"), "text/html; charset=utf-8");
    EXPECT_EQ (mimeOf ("/test-page.js"), "text/javascript");
    EXPECT_EQ (mimeOf ("/juce/index.js"), "text/javascript");
    EXPECT_EQ (mimeOf ("/juce/check_native_interop.js"), "text/javascript");
}

TEST (WebResources, ModuleScriptIsTheBundleConcatenatedInOrder)
{
    auto expected = fileBytes (source ("web/shared/bus.js"));
    expected.append ("\n", 1);
    expected.append (fileBytes (source ("tests/editor/page/test-page-main.js")).getData(),
                     fileBytes (source ("tests/editor/page/test-page-main.js")).getSize());

    EXPECT_EQ (served ("/test-page.js"), expected);
}

TEST (WebResources, AnswersNothingForAnyOtherPath)
{
    for (const auto* path : { "", "/INDEX.HTML", "/Index.html", "/index.htm", "index.html", "//index.html",
                              "/index.html?x=1", "/index.html/", "/./index.html", "/juce/../index.html",
                              "/juce/", "/juce/Index.js", "/JUCE/index.js", "/juce/package.json",
                              "/test-page.bundle", "/test-page-main.js", "/../CMakeLists.txt", " /", "/ " })
        EXPECT_FALSE (findResource (testPageResources(), path).has_value()) << path;
}

TEST (WebResources, MakeResourceCopiesTheRange)
{
    const char bytes[] = { 'a', 'b', 'c', 'd' };
    const auto resource = makeResource (bytes + 1, 2, "text/plain");
    ASSERT_EQ (resource.data.size(), 2u);
    EXPECT_EQ ((char) resource.data[0], 'b');
    EXPECT_EQ ((char) resource.data[1], 'c');
    EXPECT_EQ (resource.mimeType, "text/plain");
}
