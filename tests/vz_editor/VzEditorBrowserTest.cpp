// The versatile-EQ editor with its real page in the web view, on a private X server: what the
// bridge sends (responses, meters) arrives and is drawn, and what the page asks for (presets)
// reaches the processor.
#include "BrowserHarness.h"
#include "EditorTestSupport.h"

#include "plugins/vz/editor/VersatileEqEditor.h"
#include "plugins/vz/processor/JxVzAudioProcessor.h"
#include "tests/support/ProcessorHarness.h"

using namespace jx;
using namespace jx::test;
using namespace jx::vz;

namespace
{
struct VzEditorInBrowser : WebViewTest
{
    ScratchUserData userData;
};

const juce::File artefacts (JX_ARTEFACT_DIR);
const juce::String module = "document.querySelector('jx-vz')";

/** The level of the page's last response (`curve`: "total" or a section index) at f. */
juce::String pageLevel (const juce::String& curve, double f)
{
    const auto levels = curve == "total" ? module + ".response.total" : module + ".response.bands[" + curve + "]";
    return "vzLevelAt(" + module + ".response.frequencies, " + levels + ", " + juce::String (f) + ")";
}

/** Waits until the page's last response has `level` dB (within 0.05) at f. */
bool pageShows (juce::WebBrowserComponent& browser, const juce::String& curve, double f, double level)
{
    return waitForScript (browser, "Math.abs(" + pageLevel (curve, f) + " - (" + juce::String (level) + ")) < 0.05", 5000);
}

double lastFrequency (const juce::var& response)
{
    const auto* f = response["frequencies"].getArray();
    return f != nullptr && ! f->isEmpty() ? (double) f->getLast() : 0.0;
}

struct OpenEditor
{
    explicit OpenEditor (JxVzAudioProcessor& processor) : editor (std::make_unique<VersatileEqEditor> (processor))
    {
        editor->setTopLeftPosition (20, 20);
        editor->addToDesktop (0);
        editor->setVisible (true);
        browser = findBrowser (*editor);
    }

    /** True once the page has mounted and holds the response the editor sent on uiReady. */
    bool ready()
    {
        if (browser != nullptr && waitForScript (*browser, module + " && " + module + ".response", 30000))
            return true;
        captureScreen (artefacts.getChildFile ("vz-editor-not-ready.png"));
        return false;
    }

    std::unique_ptr<VersatileEqEditor> editor;
    juce::WebBrowserComponent* browser = nullptr;
};
} // namespace

TEST_F (VzEditorInBrowser, ResponsesFollowTheBankOnViewAndOnlyTheControlsThatShapeThem)
{
    JxVzAudioProcessor processor;
    test::ProcessorHarness host { processor };
    OpenEditor open (processor);
    ASSERT_TRUE (open.ready());
    auto& browser = *open.browser;
    auto& editor = *open.editor;

    // Before the processor is prepared, the response is that of 48 kHz: the grid ends at 20 kHz.
    const auto& first = editor.lastResponse();
    const auto count = first["frequencies"].size();
    EXPECT_GE (count, 384);
    EXPECT_LE (count, 678);
    EXPECT_DOUBLE_EQ (lastFrequency (first), 20000.0);
    EXPECT_EQ (first["bands"].size(), 6);
    EXPECT_EQ (first["nodes"].size(), 4);
    EXPECT_TRUE (scriptHolds (browser, module + ".response.frequencies.length === " + juce::String (count)));
    EXPECT_TRUE (scriptHolds (browser, module + ".handles.length === 4"));

    host.set ("b2gain", 6.0f);
    EXPECT_TRUE (pageShows (browser, "2", 500.0, 6.0));
    EXPECT_TRUE (scriptHolds (browser, module + ".shadowRoot.querySelector('.range').textContent === '\\u00b112 dB'"));

    // The line stage, drive and thresholds do not shape the curve: no new response for them.
    pumpFor (200);
    host.set ("drive", 80.0f);
    host.set ("coloron", 0.0f);
    host.set ("b2thresh", -10.0f);
    EXPECT_FALSE (editor.pushResponse (false));
    host.set ("b2q", 2.0f);
    EXPECT_TRUE (editor.pushResponse (false));

    // EQ out: flat, every node disabled, no handles.
    host.set ("eqin", 0.0f);
    EXPECT_TRUE (waitForScript (browser, module + ".response.enabled === false && " + module + ".handles.length === 0", 5000));
    EXPECT_TRUE (scriptHolds (browser, module + ".response.total.every((v) => v === 0)"));
    host.set ("eqin", 1.0f);

    // Listening to band 2: only its node, at 0 dB and drawn as a bell.
    host.set ("listen", 2.0f);
    EXPECT_TRUE (waitForScript (browser, module + ".handles.length === 1 && " + module + ".handles[0].band === 2", 5000));
    EXPECT_TRUE (scriptHolds (browser, "(() => { const n = " + module + ".response.nodes[1]; return n.enabled && n.gain === 0 && n.shape === 3; })()"));
    host.set ("listen", 0.0f);

    // Dual Mono editing bank B: the curve is bank B's.
    host.set ("b2gainb", -6.0f);
    host.set ("channelmode", 1.0f);
    host.set ("bank", 1.0f);
    EXPECT_TRUE (pageShows (browser, "2", 500.0, -6.0));
    host.set ("bank", 0.0f);
    EXPECT_TRUE (pageShows (browser, "2", 500.0, 6.0));

    // A new rate re-prepares the editor's engine: at 8 kHz the grid ends at 3.8 kHz.
    ASSERT_TRUE (host.prepare (8000.0, 256));
    EXPECT_TRUE (pumpUntil ([&] { return std::abs (lastFrequency (editor.lastResponse()) - 3800.0) < 1.0e-6; }, 5000));

    captureScreen (artefacts.getChildFile ("vz-editor.png"));
}

TEST_F (VzEditorInBrowser, MetersAndPresetsCrossTheBridge)
{
    JxVzAudioProcessor processor;
    test::ProcessorHarness host { processor };
    OpenEditor open (processor);
    ASSERT_TRUE (open.ready());
    auto& browser = *open.browser;

    processor.meterIn = -12.0f;
    processor.meterOut = -14.0f;
    processor.colourLevel = 0.5f;
    processor.supplyGain = 0.95f;
    processor.dynamicGains[1] = -3.0f;
    const auto shown = [&browser] (const char* selector) { return module + ".shadowRoot.querySelector('" + selector + "').textContent"; };
    EXPECT_TRUE (waitForScript (browser, shown (".meter-in .num") + " === '-12.0 dB' && " + shown (".meter-out .num") + " === '-14.0 dB'", 8000));
    EXPECT_TRUE (scriptHolds (browser, shown (".meter-line .num") + " === '50%' && " + shown (".rail-value") + " === '0.950'"));
    EXPECT_TRUE (scriptHolds (browser, module + ".dyn[1] === -3"));

    // A preset chosen on the page: the editor applies it, keeping the frame and resetting bank B.
    host.set ("chassis", 3.0f);
    host.set ("b4gainb", 5.0f);
    evaluate (browser, "(() => { const s = " + module + ".shadowRoot.querySelector('select.presets'); s.value = '2';"
                       " s.dispatchEvent(new Event('change')); })()");
    EXPECT_TRUE (pumpUntil ([&] { return std::abs (host.get ("model") - 2.0f) < 0.5f; }, 5000));
    EXPECT_NEAR (host.get ("b3freq"), 3500.0f, 0.5f);
    EXPECT_EQ (host.get ("chassis"), 3.0f);
    EXPECT_EQ (host.get ("b4gainb"), 0.0f);
    EXPECT_TRUE (waitForScript (browser, module + ".shadowRoot.querySelector('select.presets').value === '-1' && "
                                    + module + ".shadowRoot.querySelector('.topo-name').textContent === 'Console G'", 5000));
}
