// The strip's editor with its real page in the web view, on a private X server: the window from
// the stored width and the page's face, the presets the page applies, and the measured curves.
#include "BrowserHarness.h"
#include "EditorTestSupport.h"

#include "plugins/strip/editor/StripEditor.h"
#include "plugins/strip/processor/StripCurveProbe.h"
#include "plugins/strip/processor/StripProcessor.h"
#include "tests/support/ProcessorHarness.h"

using namespace jx;
using namespace jx::strip;
using namespace jx::test;

namespace
{
const juce::File artefacts (JX_ARTEFACT_DIR);
const juce::String face = "document.querySelector('[data-jx-page]')";

struct StripEditorInBrowser : WebViewTest
{
    ScratchUserData userData;
    StripProcessor processor;
    ProcessorHarness host { processor };

    std::unique_ptr<StripEditor> open()
    {
        auto editor = std::make_unique<StripEditor> (processor);
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
        return editor;
    }

    /** Waits until the page is ready and the window has taken its face's aspect. */
    static bool faceTaken (StripEditor& editor)
    {
        auto& browser = editor.getBrowser();

        if (waitForScript (browser, face + " && " + face + ".hasAttribute('data-ready')", 30000)
            && pumpUntil ([&] { return faceIs (editor, editor.getFaceAspect()); }, 10000))
            return true;

        captureScreen (artefacts.getChildFile ("strip-editor-not-ready.png"));
        return false;
    }

    /** True when the page's face (unscaled) has this aspect. */
    static bool faceIs (StripEditor& editor, double aspect)
    {
        const auto size = evaluate (editor.getBrowser(), "[" + face + ".offsetWidth, " + face + ".offsetHeight]");
        return size && size->size() == 2 && (double) (*size)[1] > 0.0
            && std::abs ((double) (*size)[0] / (double) (*size)[1] - aspect) < 0.001;
    }
};
} // namespace

TEST_F (StripEditorInBrowser, OpensAtTheStoredWidthWithinTheLimitsAndThenKeepsTheFacesAspect)
{
    struct Case
    {
        const char* what;
        juce::var stored;
        int width, height;
    };

    // 1600 at 1.35 would need 1185 rows, past the 1150 limit: the width gives way.
    const Case cases[] {
        { "a fresh instance", juce::var(), 756, 560 },
        { "a width above the limits", 2000, 1552, 1150 },
    };

    for (const auto& c : cases)
    {
        processor.getParameterTree().state.setProperty (FaceLockedEditor::editorWidthId, c.stored, nullptr);
        auto editor = open();
        EXPECT_EQ (editor->getWidth(), c.width) << c.what;
        EXPECT_EQ (editor->getHeight(), c.height) << c.what;

        ASSERT_TRUE (faceTaken (*editor)) << c.what;
        const auto aspect = editor->getFaceAspect();
        const auto width = juce::jlimit ((int) std::ceil (420 * aspect), (int) std::floor (1150 * aspect), c.width);
        EXPECT_EQ (editor->getWidth(), width) << c.what;
        EXPECT_EQ (editor->getHeight(), juce::roundToInt (width / aspect)) << c.what;
        EXPECT_DOUBLE_EQ (editor->getConstrainer()->getFixedAspectRatio(), aspect) << c.what;
        EXPECT_EQ (processor.getParameterTree().state.getProperty (FaceLockedEditor::editorWidthId), juce::var (width)) << c.what;
    }

    processor.getParameterTree().state.setProperty (FaceLockedEditor::editorWidthId, 756, nullptr);
    auto editor = open();
    ASSERT_TRUE (faceTaken (*editor));
    EXPECT_TRUE (waitForScript (editor->getBrowser(), "(() => { const r = document.querySelector('.fitbox').getBoundingClientRect();"
                                                      " return Math.abs(r.width - innerWidth) < 1.5 && Math.abs(r.height - innerHeight) < 1.5; })()", 5000))
        << "the face fills the window";
    captureScreen (artefacts.getChildFile ("strip-editor.png"));
}

TEST_F (StripEditorInBrowser, ThePageAppliesPresetsFromItsMenu)
{
    auto editor = open();
    ASSERT_TRUE (faceTaken (*editor));
    auto& browser = editor->getBrowser();
    const auto menu = face + ".querySelector('select.presets')";

    EXPECT_TRUE (waitForScript (browser, menu + ".options.length === 15", 5000)) << "PRESET... and the fourteen names";
    host.set ("chassis", 2.0f);
    host.set ("mix", 40.0f);
    evaluate (browser, "(() => { const s = " + menu + "; s.value = '7'; s.dispatchEvent(new Event('change')); })()");
    EXPECT_TRUE (pumpUntil ([&] { return std::abs (host.get ("fetthresh") + 24.0f) < 1.0e-3f; }, 5000));
    EXPECT_NEAR (host.get ("mix"), 100.0f, 1.0e-3f);
    EXPECT_NEAR (host.get ("chassis"), 2.0f, 1.0e-6f);
    EXPECT_TRUE (scriptHolds (browser, menu + ".value === '-1'"));
}

TEST_F (StripEditorInBrowser, CurvesReachThePageOncePerMeasurementWhileTheEditorIsOpen)
{
    auto& probe = processor.curveProbe();
    EXPECT_FALSE (probe.isEnabled());

    auto editor = open();
    EXPECT_TRUE (probe.isEnabled()) << "an open editor has the curves measured";
    ASSERT_TRUE (faceTaken (*editor));
    ASSERT_TRUE (pumpUntil ([&] { return probe.measurementsOf (StripCurveProbe::eqCurve) >= 1
                                          && probe.measurementsOf (StripCurveProbe::compCurve) >= 1; }, 60000));
    pumpFor (300);
    auto& browser = editor->getBrowser();

    // A second listener beside the page's counts what arrives from now on.
    evaluate (browser, "window.jxCurves = []; window.__JUCE__.backend.addEventListener('curves', (c) => window.jxCurves.push(c))");

    // A new EQ measurement: one event with both curves, the response over 96 points from 20 Hz
    // and the transfer over 17 levels from -48 dB.
    const auto measured = probe.measurements();
    host.set ("vzb2gain", 9.0f);
    ASSERT_TRUE (pumpUntil ([&] { return probe.measurements() > measured; }, 60000));
    ASSERT_TRUE (waitForScript (browser, "window.jxCurves.length === 1", 5000));
    EXPECT_TRUE (scriptHolds (browser, "(() => { const c = window.jxCurves[0];"
                                       " return c.eqf.length === 96 && Math.abs(c.eqf[0] - 20) < 1e-3 && c.eqdb.length === 96"
                                       " && c.eqdb.some((db) => db > 3) && c.cin.length === 17 && c.cin[0] === -48"
                                       " && c.cout.length === 17 && c.cout[0] < -1; })()"));

    // Nothing new measured: nothing more sent, whatever the page calls.
    evaluate (browser, "window.__JUCE__ && import('./juce/index.js').then((l) => l.getNativeFunction('getAbSlots')())");
    pumpFor (1000);
    EXPECT_EQ (probe.measurements(), measured + 1);
    EXPECT_TRUE (scriptHolds (browser, "window.jxCurves.length === 1"));

    // Closed: no more measurements, however the settings change.
    editor.reset();
    EXPECT_FALSE (probe.isEnabled());
    const auto atClose = probe.measurements();
    host.set ("vzb2gain", -9.0f);
    pumpFor (1500);
    EXPECT_EQ (probe.measurements(), atClose);
}
