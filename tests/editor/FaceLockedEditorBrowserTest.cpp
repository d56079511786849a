// A face-locked editor with a real page in the web view, on a private X server: the window's
// size from the stored width and the page's face, and when the curves reach the page.
#include "BrowserHarness.h"
#include "EditorTestSupport.h"
#include "FaceTestEditor.h"

using namespace jx;
using namespace jx::test;
using jx::testunit::TestUnitProcessor;

namespace
{
struct FaceLockedEditorInBrowser : WebViewTest
{
    ScratchUserData userData;
    TestUnitProcessor processor;
    FakeCurveProbe probe;

    std::unique_ptr<FaceTestEditor> open (PageListening listening = PageListening::firstNativeCall)
    {
        auto editor = std::make_unique<FaceTestEditor> (processor, probe, listening);
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
        return editor;
    }

    /** Waits until the page has asked its natives for what it shows at load. */
    static bool pageReady (FaceTestEditor& editor)
    {
        if (waitForScript (editor.getBrowser(), "window.jxSeen && window.jxSeen.ready", 30000))
            return true;

        captureScreen (juce::File (JX_ARTEFACT_DIR).getChildFile ("face-locked-editor-not-ready.png"));
        return false;
    }

    juce::var storedWidth() { return processor.getParameterTree().state.getProperty (FaceLockedEditor::editorWidthId); }
    void storeWidth (const juce::var& width) { processor.getParameterTree().state.setProperty (FaceLockedEditor::editorWidthId, width, nullptr); }
};

juce::String faceSizeCall (const juce::String& args)
{
    return "window.jxBus.callNative('faceSize', " + args + ").then(() => { window.jxFaceDone = (window.jxFaceDone || 0) + 1; })";
}
} // namespace

TEST_F (FaceLockedEditorInBrowser, OpensAtTheStoredWidthWithinItsLimits)
{
    struct Case
    {
        const char* what;
        juce::var stored;
        int width, height;
    };

    // 1600 would need 1185 rows: past the 1150 limit, so the width gives way. 560 would need 415:
    // below the 420 limit. A restored state holds its properties as text.
    const Case cases[] {
        { "nothing stored", juce::var(), 756, 560 },
        { "a stored width", 1000, 1000, 741 },
        { "a width restored as text", "1200", 1200, 889 },
        { "too wide", 2000, 1552, 1150 },
        { "too narrow", 300, 567, 420 },
        { "not a number", "wide", 756, 560 },
        { "not finite", std::numeric_limits<double>::infinity(), 756, 560 },
    };

    for (const auto& c : cases)
    {
        storeWidth (c.stored);
        auto editor = open();
        EXPECT_EQ (editor->getWidth(), c.width) << c.what;
        EXPECT_EQ (editor->getHeight(), c.height) << c.what;
        EXPECT_DOUBLE_EQ (editor->getConstrainer()->getFixedAspectRatio(), 1.35) << c.what;
        EXPECT_EQ (storedWidth().toString(), c.stored.toString()) << c.what << ": opening stores nothing";

        editor->setSize (900, 667);
        EXPECT_EQ (storedWidth(), juce::var (900)) << c.what << ": a new size is stored";
    }
}

TEST_F (FaceLockedEditorInBrowser, TheFaceSetsTheAspectAtTheCurrentWidth)
{
    auto editor = open();
    ASSERT_TRUE (pageReady (*editor));

    // Through the page's bridge, as the page reports its face.
    evaluate (editor->getBrowser(), faceSizeCall ("700, 500"));
    ASSERT_TRUE (waitForScript (editor->getBrowser(), "window.jxFaceDone === 1", 5000));
    EXPECT_DOUBLE_EQ (editor->getFaceAspect(), 1.4);
    EXPECT_EQ (editor->getWidth(), 756);
    EXPECT_EQ (editor->getHeight(), 540);
    EXPECT_DOUBLE_EQ (editor->getConstrainer()->getFixedAspectRatio(), 1.4);
    EXPECT_EQ (storedWidth(), juce::var (756));

    struct Case
    {
        const char* what;
        juce::Array<juce::var> args;
        double aspect;
        int width, height;
    };

    const Case cases[] {
        { "the same face again", { 1400, 1000 }, 1.4, 756, 540 },
        { "a change under 0.001", { 1400.9, 1000 }, 1.4, 756, 540 },
        { "a face under 50 wide", { 40, 500 }, 1.4, 756, 540 },
        { "a face under 50 high", { 500, 49.5 }, 1.4, 756, 540 },
        { "one number", { 700 }, 1.4, 756, 540 },
        { "no numbers", { "700", "500" }, 1.4, 756, 540 },
        { "not finite", { std::numeric_limits<double>::infinity(), 500 }, 1.4, 756, 540 },
        { "a change of 0.001", { 1401, 1000 }, 1.401, 756, 540 },
        { "a square face", { 600, 600 }, 1.0, 756, 756 },
        // At 1600 x 50 no window within the limits fits; the widest aspect they allow does.
        { "a face wider than the limits allow", { 1600, 50 }, 1600.0 / 420.0, 1600, 420 },
        { "a tall face at the widest window", { 500, 1000 }, 0.5, 575, 1150 },
    };

    for (const auto& c : cases)
    {
        editor->takeFaceSize (c.args);
        EXPECT_DOUBLE_EQ (editor->getFaceAspect(), c.aspect) << c.what;
        EXPECT_EQ (editor->getWidth(), c.width) << c.what;
        EXPECT_EQ (editor->getHeight(), c.height) << c.what;
    }
}

TEST_F (FaceLockedEditorInBrowser, CurvesGoOncePerMeasurementAndAgainOnceThePageCallsIn)
{
    // Nothing measured yet: no curves, however long the editor is open.
    auto editor = open();
    ASSERT_TRUE (pageReady (*editor));
    ASSERT_TRUE (waitForScript (editor->getBrowser(), "window.jxSeen.meters > 3", 5000));
    EXPECT_EQ (editor->curvesSent, 0);

    probe.count = 1;
    ASSERT_TRUE (waitForScript (editor->getBrowser(), "window.jxSeen.curves === 1 && window.jxSeen.lastCurves.count === 1", 5000));
    probe.count = 2;
    ASSERT_TRUE (waitForScript (editor->getBrowser(), "window.jxSeen.curves === 2 && window.jxSeen.lastCurves.count === 2", 5000));
    pumpFor (300);
    EXPECT_EQ (editor->curvesSent, 2) << "a measurement goes once";

    // Later native calls send nothing again.
    evaluate (editor->getBrowser(), "window.jxBus.callNative('getAbSlots')");
    pumpFor (300);
    EXPECT_EQ (editor->curvesSent, 2);

    // A new editor sends the last measurement at once, while its page may not listen yet, and
    // again once the page calls its first native: the page gets it either way.
    editor.reset();
    editor = open();
    ASSERT_TRUE (pageReady (*editor));
    ASSERT_TRUE (waitForScript (editor->getBrowser(), "window.jxSeen.curves >= 1 && window.jxSeen.lastCurves.count === 2", 5000));
    pumpFor (300);
    EXPECT_EQ (editor->curvesSent, 2);
}

TEST_F (FaceLockedEditorInBrowser, APageThatReportsReadyGetsTheCurvesAgain)
{
    probe.count = 3;
    auto editor = open (PageListening::uiReadyEvent);
    ASSERT_TRUE (pageReady (*editor));
    ASSERT_TRUE (pumpUntil ([&] { return editor->curvesSent == 1; }, 5000));

    // Native calls are no sign here: only "uiReady" is.
    evaluate (editor->getBrowser(), "window.jxBus.callNative('getAbSlots')");
    pumpFor (300);
    EXPECT_EQ (editor->curvesSent, 1);

    const auto before = evaluate (editor->getBrowser(), "window.jxSeen.curves");
    ASSERT_TRUE (before.has_value());
    evaluate (editor->getBrowser(), "window.__JUCE__.backend.emitEvent('uiReady', {})");
    ASSERT_TRUE (waitForScript (editor->getBrowser(), "window.jxSeen.curves === " + juce::String ((int) *before + 1)
                                                         + " && window.jxSeen.lastCurves.count === 3", 5000));
    EXPECT_EQ (editor->curvesSent, 2);
}

TEST_F (FaceLockedEditorInBrowser, TheProbeIsArmedOnlyWhileAnEditorIsOpen)
{
    EXPECT_FALSE (probe.enabled);
    auto editor = open();
    EXPECT_TRUE (probe.enabled);
    editor.reset();
    EXPECT_FALSE (probe.enabled);
}
