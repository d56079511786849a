// The three-slot compressor's editor with its real page in the web view, on a private X server:
// the window from the stored width and the page's face, the natives the page calls, and the
// measured curves.
#include "BrowserHarness.h"
#include "EditorTestSupport.h"

#include "plugins/clamp/editor/ClampEditor.h"
#include "plugins/clamp/processor/ClampCurveProbe.h"
#include "plugins/clamp/processor/ClampProcessor.h"
#include "tests/support/ProcessorHarness.h"

using namespace jx;
using namespace jx::clamp;
using namespace jx::test;

namespace
{
const juce::File artefacts (JX_ARTEFACT_DIR);

struct ClampEditorInBrowser : WebViewTest
{
    ScratchUserData userData;
    ClampProcessor processor;
    ProcessorHarness host { processor };

    std::unique_ptr<ClampEditor> open()
    {
        auto editor = std::make_unique<ClampEditor> (processor);
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
        return editor;
    }

    /** Waits until the page has built its face and reported it. */
    static bool faceReported (ClampEditor& editor)
    {
        if (waitForScript (editor.getBrowser(), "document.getElementById('face') && document.getElementById('face').offsetHeight > 50"
                                                " && window.jxFace === undefined", 30000)
            && pumpUntil ([&] { return std::abs (editor.getFaceAspect() - 900.0 / 520.0) > 1.0e-9 || faceIs (editor, 900.0 / 520.0); }, 10000))
            return true;

        captureScreen (artefacts.getChildFile ("clamp-editor-not-ready.png"));
        const auto state = evaluate (editor.getBrowser(), "JSON.stringify({ face: !!document.getElementById('face'), h: document.getElementById('face') && document.getElementById('face').offsetHeight, ready: document.readyState })");
        ADD_FAILURE() << (state ? state->toString() : juce::String ("no answer")) << " aspect " << editor.getFaceAspect();
        return false;
    }

    /** True when the page's face has this aspect. */
    static bool faceIs (ClampEditor& editor, double aspect)
    {
        const auto w = evaluate (editor.getBrowser(), "document.getElementById('face').offsetWidth");
        const auto h = evaluate (editor.getBrowser(), "document.getElementById('face').offsetHeight");
        return w && h && (double) *h > 0.0 && std::abs ((double) *w / (double) *h - aspect) < 0.001;
    }

    static juce::String callNative (const juce::String& name, const juce::String& args, const juce::String& into)
    {
        return "import('./juce/index.js').then(l => l.getNativeFunction('" + name + "')(" + args + "))"
               ".then(r => { window." + into + " = r === undefined ? 'undefined' : r; })";
    }
};
} // namespace

TEST_F (ClampEditorInBrowser, OpensAtTheStoredWidthAndThenKeepsTheFacesAspect)
{
    struct Case
    {
        const char* what;
        juce::var stored;
        int width, height;
    };

    const Case cases[] {
        { "a fresh instance", juce::var(), 900, 520 },
        { "a width below the limits", 500, 640, 370 },
        { "a width above the limits", 2000, 1800, 1040 },
    };

    for (const auto& c : cases)
    {
        processor.getParameterTree().state.setProperty (FaceLockedEditor::editorWidthId, c.stored, nullptr);
        auto editor = open();
        EXPECT_EQ (editor->getWidth(), c.width) << c.what;
        EXPECT_EQ (editor->getHeight(), c.height) << c.what;

        ASSERT_TRUE (faceReported (*editor)) << c.what;
        EXPECT_TRUE (faceIs (*editor, editor->getFaceAspect())) << c.what;
        // The face keeps the width unless the height would leave the limits (the face is wider
        // than 640 x 360: at 640 wide it would be too low).
        const auto aspect = editor->getFaceAspect();
        const auto width = juce::jlimit ((int) std::ceil (360 * aspect), (int) std::floor (1100 * aspect), c.width);
        EXPECT_EQ (editor->getWidth(), width) << c.what;
        EXPECT_EQ (editor->getHeight(), juce::roundToInt (width / aspect)) << c.what;
        EXPECT_GE (editor->getHeight(), 360) << c.what;
        EXPECT_DOUBLE_EQ (editor->getConstrainer()->getFixedAspectRatio(), editor->getFaceAspect()) << c.what;
    }

    // The face's whole frame is on screen, with no margin.
    processor.getParameterTree().state.setProperty (FaceLockedEditor::editorWidthId, 900, nullptr);
    auto editor = open();
    ASSERT_TRUE (faceReported (*editor));
    EXPECT_TRUE (waitForScript (editor->getBrowser(), "(() => { const r = document.getElementById('fitBox').getBoundingClientRect();"
                                                      " return Math.abs(r.width - innerWidth) < 1.5 && Math.abs(r.height - innerHeight) < 1.5; })()", 5000));
    captureScreen (artefacts.getChildFile ("clamp-editor.png"));
}

TEST_F (ClampEditorInBrowser, ThePageGetsItsPresetsAndBuildAndAppliesPresetsInRangeOnly)
{
    auto editor = open();
    ASSERT_TRUE (faceReported (*editor));
    auto& browser = editor->getBrowser();

    // The menu holds the eight names; the footer the build line.
    EXPECT_TRUE (waitForScript (browser, "document.querySelector('select.preset').options.length === 9"
                                         " && document.querySelector('select.preset').options[8].textContent === 'Broadcast Chain'", 5000));
    evaluate (browser, callNative ("getUiState", "", "jxUi"));
    ASSERT_TRUE (waitForScript (browser, "window.jxUi !== undefined", 5000));
    EXPECT_TRUE (scriptHolds (browser, "JSON.stringify(Object.keys(window.jxUi)) === '[\"build\"]'"));
    EXPECT_TRUE (scriptHolds (browser, "document.body.innerText.includes('0.6.0 \\u00b7 BUILT ')"));

    host.set ("c2in", 0.0f);
    host.set ("unit", 4.0f);
    evaluate (browser, callNative ("applyPreset", "8", "jxOutOfRange"));
    ASSERT_TRUE (waitForScript (browser, "window.jxOutOfRange !== undefined", 5000));
    EXPECT_EQ (host.get ("c2in"), 0.0f);

    // Chosen from the menu, as a user does: "Master Lane"; the unit stays.
    evaluate (browser, "(() => { const s = document.querySelector('select.preset'); s.value = '4'; s.dispatchEvent(new Event('change')); })()");
    EXPECT_TRUE (pumpUntil ([&] { return juce::exactlyEqual (host.get ("c3model"), 3.0f); }, 5000));
    EXPECT_EQ (host.get ("c2in"), 1.0f);
    EXPECT_EQ (host.get ("unit"), 4.0f);
    EXPECT_TRUE (scriptHolds (browser, "document.querySelector('select.preset').value === '-1'"));
}

TEST_F (ClampEditorInBrowser, CurvesReachThePageOncePerMeasurementAndAgainWhenItIsReady)
{
    auto& probe = processor.getProbe();
    EXPECT_FALSE (probe.isEnabled());

    auto editor = open();
    EXPECT_TRUE (probe.isEnabled()) << "an open editor has the slots measured";
    ASSERT_TRUE (faceReported (*editor));
    ASSERT_TRUE (pumpUntil ([&] { return probe.measurements() >= 3; }, 60000));
    pumpFor (300);
    auto& browser = editor->getBrowser();

    // A second listener beside the page's counts what arrives from now on.
    evaluate (browser, "window.jxCurves = []; window.__JUCE__.backend.addEventListener('curves', (c) => window.jxCurves.push(c))");
    const auto curvesArrived = [&browser] (int count)
    {
        return waitForScript (browser, "window.jxCurves.length === " + juce::String (count), 5000);
    };

    // A page that says it is ready gets the last measurements again: every slot's curve spans
    // -48 .. 0 dB in 17 points.
    evaluate (browser, "window.__JUCE__.backend.emitEvent('uiReady', {})");
    ASSERT_TRUE (curvesArrived (1));
    EXPECT_TRUE (scriptHolds (browser, "(() => { const c = window.jxCurves[0]; return [1, 2, 3].every((n) =>"
                                       " c['cin' + n].length === 17 && c['cin' + n][0] === -48 && c['cin' + n][16] === 0"
                                       " && c['cout' + n].length === 17 && c['cout' + n][0] < -1); })()"));

    // One new measurement, one event; then nothing while nothing changes.
    const auto measured = probe.measurements();
    host.set ("c1fetthresh", -40.0f);
    ASSERT_TRUE (pumpUntil ([&] { return probe.measurements() > measured; }, 60000));
    ASSERT_TRUE (curvesArrived (2));
    EXPECT_TRUE (scriptHolds (browser, "window.jxCurves[1].cout1[16] !== window.jxCurves[0].cout1[16]")) << "slot A's new curve";
    pumpFor (1000);
    EXPECT_EQ (probe.measurements(), measured + 1);
    EXPECT_TRUE (scriptHolds (browser, "window.jxCurves.length === 2"));

    // Closed: no more measurements, however the slots change.
    editor.reset();
    EXPECT_FALSE (probe.isEnabled());
    const auto atClose = probe.measurements();
    host.set ("c1fetthresh", -30.0f);
    pumpFor (1500);
    EXPECT_EQ (probe.measurements(), atClose);
}
