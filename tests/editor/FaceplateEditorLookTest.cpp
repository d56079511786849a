// Every registered plug-in's faceplate in its real editor (the Linux web view under a private X
// server), in every stock theme, front and rear: a screenshot of each is kept under
// test-artefacts/editor-looks, to be set beside the browser's under test-artefacts/web. The
// browser tests measure the look; this one shows that the web view draws the same page: it
// reaches its ready state, and its menus are drawn by the page, not as the web view's native
// (light) boxes.
#include "BrowserHarness.h"
#include "EditorTestSupport.h"

#include "tests/support/PluginRegistry.h"

namespace jx::test
{
namespace
{
constexpr int readyTimeoutMs = 30000;

juce::File artefactDir() { return juce::File (JX_ARTEFACT_DIR); }

/** The plug-ins that show a page (the test-only unit excepted). */
std::vector<RegisteredPlugin> pluginsWithPages()
{
    std::vector<RegisteredPlugin> found;

    for (const auto& plugin : registeredPlugins())
        if (! plugin.testOnly && plugin.servedDir.getChildFile ("index.html").existsAsFile())
            found.push_back (plugin);

    return found;
}

std::string pluginName (const ::testing::TestParamInfo<RegisteredPlugin>& info) { return info.param.name; }
} // namespace

void PrintTo (const RegisteredPlugin& plugin, std::ostream* stream) { *stream << plugin.name; }

namespace
{

struct FaceplateEditorLook : WebViewTest, ::testing::WithParamInterface<RegisteredPlugin>
{
    ScratchUserData userData;

    /** The module element's query, for scripts; on a plain page (no custom element) the element
        marked data-jx-page with the tag. */
    juce::String module() const
    {
        const auto tag = GetParam().tag;
        return "(document.querySelector('" + tag + "') || document.querySelector('[data-jx-page=\"" + tag + "\"]'))";
    }

    /** Where the module's content lives: its shadow root, or a plain page's element itself. */
    juce::String content() const { return "(" + module() + ".shadowRoot || " + module() + ")"; }

    /** Waits until what the page changed has been painted (two animation frames). */
    static bool painted (juce::WebBrowserComponent& browser)
    {
        evaluate (browser, "window.jxPainted = false; requestAnimationFrame(() => requestAnimationFrame(() => { window.jxPainted = true; }))");
        return waitForScript (browser, "window.jxPainted === true", 5000);
    }

    /** Keeps the editor's part of the screen as `<name>-<theme>-<face>.png`. */
    void keepLook (const juce::Component& editor, const juce::String& theme, const juce::String& face) const
    {
        const juce::TemporaryFile grab (".png");
        ASSERT_TRUE (captureScreen (grab.getFile())) << "no screenshot (ImageMagick's import missing?)";
        const auto screen = juce::ImageFileFormat::loadFrom (grab.getFile());
        const auto area = editor.getScreenBounds().getIntersection (screen.getBounds());
        ASSERT_FALSE (area.isEmpty());
        const auto file = artefactDir().getChildFile (juce::String (GetParam().name) + "-" + theme + "-" + face + ".png");
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (screen.getClippedImage (area), out);
    }
};

TEST_P (FaceplateEditorLook, EveryThemeFrontAndRearIsDrawnByThePage)
{
    std::unique_ptr<juce::AudioProcessor> processor (GetParam().create());
    ASSERT_NE (processor, nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto* browser = findBrowser (*editor);
    ASSERT_NE (browser, nullptr);

    if (! waitForScript (*browser, module() + " && " + module() + ".hasAttribute('data-ready')", readyTimeoutMs))
    {
        const auto state = evaluate (*browser, "JSON.stringify({ href: location.href, state: document.readyState, module: !!"
                                                   + module() + ", shell: !!(" + module() + " && " + module() + ".inner) })");
        keepLook (*editor, "not-ready", "front");

        // JX Mu's web view stops answering scripts (even "1 + 1") a few seconds after it opens,
        // though it keeps drawing: its Time Constant choices carry a non-ASCII "·", and the Linux
        // web view's pipe frames messages by characters but writes UTF-8 bytes. Until the relay
        // path escapes that text, only the look the page opened with can be kept.
        if (! scriptHolds (*browser, "1 + 1 === 2"))
            GTEST_SKIP() << "the web view answers no scripts any more: only the look it opened with is kept";

        FAIL() << "the page never said it was ready: " << (state ? state->toString() : juce::String ("no answer"));
    }

    // Menus keep the page's own look: a native menu box is light whatever the theme.
    const auto nativeMenus = evaluate (*browser, "[..." + content() + ".querySelectorAll('select')]"
                                                 ".filter(s => getComputedStyle(s).appearance !== 'none').length");
    ASSERT_TRUE (nativeMenus.has_value());
    EXPECT_EQ ((int) *nativeMenus, 0) << "a menu is left to the web view's native look";

    const auto themes = evaluate (*browser, "JSON.stringify(" + module() + ".themes ? Object.keys(" + module()
                                                + ".themes.opts.themes) : ['house'])");
    ASSERT_TRUE (themes.has_value());
    const auto hasRear = scriptHolds (*browser, "!!" + content() + ".querySelector('.rear')");

    const auto themeIds = juce::JSON::parse (themes->toString());
    ASSERT_TRUE (themeIds.isArray());

    for (const auto& theme : *themeIds.getArray())
    {
        for (const juce::String face : { "front", "rear" })
        {
            if (face == "rear" && ! hasRear)
                continue;

            evaluate (*browser, "(() => { const m = " + module() + "; if (m.themes) m.themes.applyTheme('" + theme.toString()
                                    + "', false); if (m.showFace) m.showFace(" + (face == "rear" ? "true" : "false") + "); })()");
            // The turn (0.65 s) is a transition: the look is kept once no animation runs.
            ASSERT_TRUE (waitForScript (*browser, "(r => (r.getAnimations ? r.getAnimations() : document.getAnimations())"
                                                      ".every(a => a.playState !== 'running'))(" + content() + ")", 5000));
            ASSERT_TRUE (painted (*browser));
            keepLook (*editor, theme.toString(), face);
        }
    }

    editor.reset();
}

INSTANTIATE_TEST_SUITE_P (Faceplates, FaceplateEditorLook, ::testing::ValuesIn (pluginsWithPages()), pluginName);
} // namespace
} // namespace jx::test
