#include "BrowserHarness.h"
#include "EditorTestSupport.h"

#include "shell/editor/UiSettings.h"

#include "plugins/fet/editor/FetCompEditor.h"
#include "plugins/fet/processor/FetCompProcessor.h"

using namespace jx::fet;

using namespace jx;
using namespace jx::test;

namespace
{
struct FetEditorInBrowser : WebViewTest
{
    ScratchUserData userData;
};

// The module's shadow root, for scripts.
const char* const root = "document.querySelector('jx-fet').shadowRoot";

/** Whether the face `face` (".front" or ".rear") is the one shown: it is visible, the other face
    is hidden, and a hit test at its turn button lands on that button. */
juce::String faceShown (const char* face, const char* button)
{
    return juce::String ("(() => { const r = ") + root + ";"
           " const shown = r.querySelector('" + face + "'), other = r.querySelector('" + face + "' === '.front' ? '.rear' : '.front');"
           " const b = r.querySelector('" + button + "').getBoundingClientRect();"
           " const hit = r.elementFromPoint(b.x + b.width / 2, b.y + b.height / 2);"
           " return getComputedStyle(shown).visibility === 'visible' && getComputedStyle(other).visibility === 'hidden'"
           " && !!hit && hit.classList.contains('" + juce::String (button).substring (1) + "') && !shown.inert && other.inert; })()";
}

// Some signal through the processor, so the meters have something to show.
void runAudio (FetCompProcessor& processor)
{
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    for (int block = 0; block < 40; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, 0.5f * std::sin (0.05f * (float) (block * 512 + i)));

        processor.processBlock (buffer, midi);
    }
}

const juce::File artefacts (JX_ARTEFACT_DIR);

/** Opens the FET editor on the private screen and waits for the faceplate (null on failure). */
std::unique_ptr<FetCompEditor> openEditor (FetCompProcessor& processor, juce::WebBrowserComponent*& browser)
{
    auto editor = std::make_unique<FetCompEditor> (processor);
    editor->setTopLeftPosition (20, 20);
    editor->addToDesktop (0);
    editor->setVisible (true);
    browser = findBrowser (*editor);

    if (browser == nullptr
        || ! waitForScript (*browser, "document.querySelector('jx-fet') && document.querySelector('jx-fet').displays", 30000))
    {
        captureScreen (artefacts.getChildFile ("fet-editor-not-ready.png"));
        return nullptr;
    }

    return editor;
}
} // namespace

TEST_F (FetEditorInBrowser, FaceplateLoadsAndReceivesMetersAndTransfer)
{
    FetCompProcessor processor;
    runAudio (processor);
    juce::WebBrowserComponent* browser = nullptr;
    auto editor = openEditor (processor, browser);
    ASSERT_NE (editor, nullptr) << "the faceplate never mounted";

    evaluate (*browser, "window.jxSeen = { meters: 0, transfer: 0 };"
                        "window.__JUCE__.backend.addEventListener('meters', m => { jxSeen.meters++; jxSeen.lastMeters = m; });"
                        "window.__JUCE__.backend.addEventListener('transfer', t => { jxSeen.transfer++; jxSeen.lastTransfer = t; });");
    EXPECT_TRUE (waitForScript (*browser, "jxSeen.meters > 3 && typeof jxSeen.lastMeters.gr === 'number'", 5000));

    // A curve setting changes: a new curve arrives within a few ticks.
    auto* ratio = processor.getParameterTree().getParameter ("ratio");
    ratio->setValueNotifyingHost (ratio->convertTo0to1 (8.0f));
    EXPECT_TRUE (waitForScript (*browser, "jxSeen.transfer > 0 && jxSeen.lastTransfer.in.length === 31"
                                          " && jxSeen.lastTransfer.out.length === 31", 5000));

    // The page calls a native and gets its answer; non-ASCII text in it comes wrapped for the
    // bridge, and the bus's decoder restores it.
    evaluate (*browser, "import('./juce/index.js').then(l => l.getNativeFunction('getUiState')())"
                        ".then(s => { jxSeen.rawBuild = s.build; jxSeen.build = fromEditor(s).build; })");
    EXPECT_TRUE (waitForScript (*browser, "typeof jxSeen.build === 'string' && jxSeen.build.startsWith('0.6.0 \\u00b7 built ')", 5000));
    EXPECT_TRUE (scriptHolds (*browser, "/^[\\x00-\\x7f]*$/.test(jxSeen.rawBuild)"));

    editor.reset();
}

TEST_F (FetEditorInBrowser, FrontFaceShowsUntilTurnedAndTextIsNotGarbled)
{
    FetCompProcessor processor;
    runAudio (processor);
    juce::WebBrowserComponent* browser = nullptr;
    auto editor = openEditor (processor, browser);
    ASSERT_NE (editor, nullptr) << "the faceplate never mounted";
    pumpFor (1500);   // fit, fonts and the first meters frames

    EXPECT_TRUE (scriptHolds (*browser, faceShown (".front", ".to-rear"))) << "the rear panel shows at start";
    EXPECT_TRUE (scriptHolds (*browser, juce::String (root) + ".querySelector('.family').textContent"
                                        " === 'FET Compressor \\u00b7 Four Circuit Laws'"
                                        " && " + root + ".querySelector('.to-rear').textContent === 'Rear \\u21c4'"));
    EXPECT_TRUE (captureScreen (artefacts.getChildFile ("fet-editor.png")));

    evaluate (*browser, juce::String (root) + ".querySelector('.to-rear').click()");
    EXPECT_TRUE (waitForScript (*browser, faceShown (".rear", ".to-front"), 3000)) << "the turn never showed the rear";
    pumpFor (800);   // the turn has ended
    EXPECT_TRUE (captureScreen (artefacts.getChildFile ("fet-editor-rear.png")));

    evaluate (*browser, juce::String (root) + ".querySelector('.to-front').click()");
    EXPECT_TRUE (waitForScript (*browser, faceShown (".front", ".to-rear"), 3000)) << "the turn back never showed the front";
    editor.reset();
}

TEST_F (FetEditorInBrowser, ThemeNameAndCustomCssSurviveTheBridgeBothWays)
{
    const auto utf8 = [] (const char* bytes) { return juce::String::fromUTF8 (bytes); };
    const auto themeName = utf8 ("Caf\xc3\xa9 \xc2\xb7 Nuit");             // "Cafe . Nuit" with an e-acute and a middle dot
    const auto savedCss = utf8 ("/* \xc3\xa9 \xe2\x87\x84 \xf0\x9f\x8e\x9b */ .module { --accent: #112233; }");
    const auto typedCss = utf8 ("/* \xc3\xbc \xf0\x9f\x8e\x9b */ .module { --accent: #445566; }");
    const juce::String typedCssScript = "'/* \\u00fc \\ud83c\\udf9b */ .module { --accent: #445566; }'";

    getThemesFolder ("JXFet").createDirectory();
    ASSERT_TRUE (getThemesFolder ("JXFet").getChildFile (themeName + ".css")
                     .replaceWithText (utf8 (".module { --panel: #203040; --accent: #c05030; } /* \xe2\x80\x94 */")));
    ASSERT_TRUE (writeUiSettings (getUiSettingsFile ("JXFet"), { "user:" + themeName, savedCss }));

    FetCompProcessor processor;
    juce::WebBrowserComponent* browser = nullptr;
    auto editor = openEditor (processor, browser);
    ASSERT_NE (editor, nullptr) << "the faceplate never mounted";

    // Editor to page: the saved theme (a themes-folder file) is applied, its swatch lit, the
    // custom CSS and the build line arrive as written.
    const auto swatch = juce::String (root) + ".querySelector('.swatch[title=\"Caf\\u00e9 \\u00b7 Nuit (themes folder)\"]')";
    EXPECT_TRUE (waitForScript (*browser, swatch + " && " + swatch + ".classList.contains('on')", 5000));
    EXPECT_TRUE (scriptHolds (*browser, "document.querySelector('jx-fet').themes.customCss"
                                        " === '/* \\u00e9 \\u21c4 \\ud83c\\udf9b */ .module { --accent: #112233; }'"));
    EXPECT_TRUE (scriptHolds (*browser, juce::String (root) + ".querySelector('.build').textContent.startsWith('V 0.6.0 \\u00b7 built ')"));

    // Page to editor: CSS typed into the custom-CSS editor and applied lands in the settings file.
    evaluate (*browser, "(() => { const r = " + juce::String (root) + ";"
                        " r.querySelector('.swatch[title=\"Custom CSS\"]').click();"
                        " r.querySelector('.css-text').value = " + typedCssScript + ";"
                        " r.querySelector('.css-apply').click(); })()");
    EXPECT_TRUE (pumpUntil ([&] { return readUiSettingsObject (getUiSettingsFile ("JXFet"))["customCss"].toString() == typedCss; }, 5000));
    EXPECT_EQ (readUiSettingsObject (getUiSettingsFile ("JXFet"))["theme"].toString(), "custom");

    // ... and choosing the themes-folder swatch saves its non-ASCII name.
    evaluate (*browser, swatch + ".click()");
    EXPECT_TRUE (pumpUntil ([&] { return readUiSettingsObject (getUiSettingsFile ("JXFet"))["theme"].toString() == "user:" + themeName; }, 5000));
    EXPECT_EQ (readUiSettingsObject (getUiSettingsFile ("JXFet"))["customCss"].toString(), typedCss);
    editor.reset();
}
