/*
 * Runs the test unit's editor in a real browser and follows data both ways between page and
 * processor. The test waits for the page to report ready, then checks the start-up answers,
 * events, native calls, non-ASCII text and a relay edit in turn. Page scripts leave their results
 * on window, where the test polls for them, since the page answers asynchronously.
 */
#include "BrowserHarness.h"
#include "EditorTestSupport.h"
#include "tests/testunit/editor/TestUnitEditor.h"

using namespace jx::testunit;

using namespace jx;
using namespace jx::test;

namespace
{
struct UnitEditorInBrowser : WebViewTest
{
    ScratchUserData userData;
};

// Evaluated only when the page does not become ready, to show how far loading got. typeof is used
// because it gives "undefined" for a missing name instead of throwing.
const char* const pageDiagnostics =
    "JSON.stringify({ state: document.readyState, href: location.href, juce: !!window.__JUCE__,"
    " bus: typeof makeJuceBus, text: document.body ? document.body.innerText : null })";
} // namespace

TEST_F (UnitEditorInBrowser, PageTalksToTheShell)
{
    // Declared before the editor so that it outlives it, also when FAIL returns early.
    TestUnitProcessor processor;
    auto editor = std::make_unique<TestUnitEditor> (processor);
    editor->setTopLeftPosition (20, 20);
    // The editor needs a window on screen, since the meters event is sent only while the browser
    // is visible.
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto& browser = editor->getBrowser();

    // The first half of the condition covers the time before the page has created jxSeen.
    if (! waitForScript (browser, "window.jxSeen && window.jxSeen.ready", 30000))
    {
        captureScreen (juce::File (JX_ARTEFACT_DIR).getChildFile ("test-unit-editor-not-ready.png"));
        const auto state = evaluate (browser, pageDiagnostics);
        FAIL() << "page never became ready: " << (state ? state->toString() : juce::String ("no answer"));
    }

    // Natives answered at start-up.
    EXPECT_EQ (evaluate (browser, "window.jxSeen.uiState.themesFolder")->toString(),
               getThemesFolder ("JXTestUnit").getFullPathName());
    EXPECT_EQ (evaluate (browser, "window.jxSeen.abSlots")->toString(), "");
    EXPECT_TRUE (getThemesFolder ("JXTestUnit").isDirectory());

    // Events flow: meters every tick, transfer when the editor's key changes.
    EXPECT_TRUE (waitForScript (browser, "window.jxSeen.meters > 3", 5000));
    auto* output = processor.getParameterTree().getParameter ("output");
    // Hosts set parameters as 0 to 1, so -6 is converted first. The editor's timer then notices
    // the change and sends the transfer event.
    output->setValueNotifyingHost (output->convertTo0to1 (-6.0f));
    EXPECT_TRUE (waitForScript (browser, "window.jxSeen.lastTransfer && window.jxSeen.lastTransfer.output === -6", 5000));

    // A native without result resolves the page's promise (with null).
    evaluate (browser, "import('./juce/index.js').then(l => l.getNativeFunction('saveAbSlots')('[1,2,3]'))"
                       ".then(r => { window.jxSaved = String(r); })");
    EXPECT_TRUE (waitForScript (browser, "window.jxSaved === 'null'", 5000));
    EXPECT_EQ (processor.getParameterTree().state.getProperty ("abSlots").toString(), "[1,2,3]");

    evaluate (browser, "import('./juce/index.js').then(l => l.getNativeFunction('bringToFront')())"
                       ".then(() => { window.jxRaised = true; })");
    EXPECT_TRUE (waitForScript (browser, "window.jxRaised === true", 5000));

    // Non-ASCII text arrives intact in every direction (scripts here stay ASCII: they cross the pipe too).
    EXPECT_TRUE (scriptHolds (browser, "document.querySelector('jx-testunit').shadowRoot.querySelector('h1').textContent === 'JX Test Unit \\u00b7 \\u03a9'"
                              " && window.jxSeen.sample === '\\u00b7 \\u03a9 \\ud83c\\udf9b'"))
        << "served page text";
    EXPECT_TRUE (scriptHolds (browser, "window.jxSeen.lastTransfer.label === 'Out \\u00b7 \\u03a9 \\ud83c\\udf9b'"))
        << "event text";
    EXPECT_TRUE (scriptHolds (browser, "window.jxSeen.uiState.build.startsWith('0.6.0 \\u00b7 built ')"))
        << "native result text";

    // The same characters as in the script below, here as UTF-8 bytes; the state must hold the
    // decoded text, not the escapes.
    const auto text = juce::String::fromUTF8 ("[\"\xc3\xa9 \xc2\xb7 \xe2\x87\x84 \xf0\x9f\x8e\x9b\",null,null]");
    evaluate (browser, "window.jxBus.callNative('saveAbSlots', '[\"\\u00e9 \\u00b7 \\u21c4 \\ud83c\\udf9b\",null,null]')"
                       ".then(() => window.jxBus.callNative('getAbSlots')).then(t => { window.jxSlotsBack = t; })");
    EXPECT_TRUE (waitForScript (browser, "typeof window.jxSlotsBack === 'string'", 5000));
    EXPECT_EQ (processor.getParameterTree().state.getProperty ("abSlots").toString(), text);
    EXPECT_TRUE (scriptHolds (browser, "window.jxSlotsBack === '[\"\\u00e9 \\u00b7 \\u21c4 \\ud83c\\udf9b\",null,null]'"))
        << "round trip through the state";

    // A relay carries a page edit to the parameter.
    evaluate (browser, "import('./juce/index.js').then(l => l.getSliderState('output').setNormalisedValue(1))");
    // A normalised 1 is the top of the parameter's range; the bound sits slightly lower to allow
    // for float rounding.
    EXPECT_TRUE (pumpUntil ([&] { return processor.getParameterTree().getRawParameterValue ("output")->load() > 23.9f; }, 5000));

    // Gives the page time to redraw before the screenshot.
    pumpFor (300);
    EXPECT_TRUE (captureScreen (juce::File (JX_ARTEFACT_DIR).getChildFile ("test-unit-editor.png")));
    editor.reset();
}
