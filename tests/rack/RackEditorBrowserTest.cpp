// The rack editor with its real web view under a private X server: the page binds, receives the
// chassis event (non-ASCII names included) and moves units through the editor's native.
#include "BrowserHarness.h"
#include "ChassisTestSupport.h"
#include "EditorTestSupport.h"
#include "plugins/rack/editor/RackEditor.h"
#include "shell/platform/Clock.h"

using namespace jx::rack;

using namespace jx;
using namespace jx::test;

namespace
{
/** The rack editor whose events the test can hold while it evaluates a script: the framework's
    Linux web view hands every script result to the oldest waiting callback, the results of event
    emissions included, so an event in flight would take a test's answer. */
struct HoldableRackEditor : RackEditor
{
    using RackEditor::RackEditor;

    void timerCallback() override
    {
        if (! held)
            RackEditor::timerCallback();
    }

    bool held = false;
};

struct RackEditorInBrowser : WebViewTest
{
    static void SetUpTestSuite()
    {
        setenv ("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
        setenv ("JX_CHASSIS_NAMESPACE", rack::test::uniqueNamespace ("rke").c_str(), 1);
        WebViewTest::SetUpTestSuite();
    }

    void process()
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        buffer.clear();
        rack.processBlock (buffer, midi);
    }

    std::optional<juce::var> quietEvaluate (juce::WebBrowserComponent& browser, const juce::String& script)
    {
        editor->held = true;
        pumpFor (60);
        auto value = evaluate (browser, script, 2000);
        editor->held = false;
        return value;
    }

    bool waitForScript (juce::WebBrowserComponent& browser, const juce::String& condition, int timeoutMs = 20000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (juce::Time::getMillisecondCounter() < end)
        {
            keepUnitsAlive();
            process();
            pumpFor (80);
            if (const auto value = quietEvaluate (browser, "!!(" + condition + ")"); value && value->isBool() && (bool) *value)
                return true;
        }
        return false;
    }

    void keepUnitsAlive()
    {
        const auto now = platform::tickMilliseconds();
        for (int k = 0; k < 2; ++k)
            chassis::store (rack.getChassisHost().slot (k).heartbeat, now);
    }

    ScratchUserData userData;
    RackProcessor rack;
    std::unique_ptr<HoldableRackEditor> editor;
};

const char* const rows = "document.querySelector('jx-rack').rows";

/** `text` as a script string literal of ASCII only (scripts cross the web view's pipe too). */
juce::String scriptLiteral (const juce::String& text)
{
    return juce::JSON::toString (text, juce::JSON::FormatOptions {}.withEncoding (juce::JSON::Encoding::ascii));
}
} // namespace

TEST_F (RackEditorInBrowser, FrontShowsAndMovesTheUnits)
{
    rack.prepareToPlay (48000.0, 512);
    ASSERT_TRUE (rack.getChassisHost().isMapped());
    const auto now = platform::tickMilliseconds();
    rack::test::fakeUnit (rack.getChassisHost().slot (0), 11, "JX FET", now, 0.3f, 0.4f, 0.5f, 1.0f, 100);
    rack::test::fakeUnit (rack.getChassisHost().slot (1), 12, "JX \xc3\x96pto", now, 0.3f, 0.3f, 0.5f, 1.0f, -1);

    // Names come from the units as UTF-8; the editor's messages must carry them through intact.
    const auto track = juce::String::fromUTF8 ("Lead V\xc3\xb6" "cal \xc2\xb7 \xe4\xbd\x8e\xe9\x9f\xb3 \xf0\x9f\x8e\xa4");
    std::strncpy (rack.getChassisHost().slot (0).trackName, track.toRawUTF8(), kChassisTrackNameSize - 1);
    chassis::store (rack.getChassisHost().slot (0).trackColour, 0xff336699u);
    process();

    editor = std::make_unique<HoldableRackEditor> (rack);
    editor->setSize (392, 700);   // the private screen is 768 pixels high
    editor->setTopLeftPosition (20, 20);
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto& browser = editor->getBrowser();

    ASSERT_TRUE (waitForScript (browser, juce::String (rows) + "[0].querySelector('.name').textContent === 'JX FET'"))
        << quietEvaluate (browser, "JSON.stringify({ s: document.readyState, h: location.href, el: !!customElements.get('jx-rack'),"
                              " m: !!document.querySelector('jx-rack'), j: !!window.__JUCE__, t: document.title })")
               .value_or ("no answer").toString();
    EXPECT_TRUE (waitForScript (browser, juce::String (rows) + "[0].dataset.state === 'live'"));
    EXPECT_TRUE (waitForScript (browser, juce::String (rows) + "[1].dataset.state === 'idle'"));
    EXPECT_TRUE (waitForScript (browser, juce::String (rows) + "[0].querySelector('.track-name').textContent === "
                                             + "'Lead V\\u00f6cal \\u00b7 \\u4f4e\\u97f3 \\ud83c\\udfa4'"
                                             + " && !" + rows + "[0].querySelector('.track').hidden"))
        << quietEvaluate (browser, "encodeURIComponent(" + juce::String (rows) + "[0].querySelector('.track-name').textContent)")
               .value_or ("no answer").toString();
    EXPECT_TRUE (waitForScript (browser, juce::String (rows) + "[1].querySelector('.name').textContent === "
                                             + "'JX \\u00d6pto'"));

    // The build line carries a middle dot, so it only arrives when the native's result survives the pipe.
    ASSERT_TRUE (buildLine().startsWith (juce::String::fromUTF8 ("0.6.0 \xc2\xb7 built ")));
    EXPECT_TRUE (waitForScript (browser, "document.querySelector('jx-rack').q('.build').textContent === "
                                             + scriptLiteral ("V " + buildLine())))
        << quietEvaluate (browser, "encodeURIComponent(document.querySelector('jx-rack').q('.build').textContent)")
               .value_or ("no answer").toString();
    EXPECT_TRUE (getPluginFolder ("JXRack").isDirectory());
    EXPECT_FALSE (getThemesFolder ("JXRack").exists());

    // ▼ on the first row: the native queues the move, the next block applies it, the next event shows it.
    quietEvaluate (browser, juce::String (rows) + "[0].querySelector('.down').click(), true");
    EXPECT_TRUE (waitForScript (browser, juce::String (rows) + "[1].querySelector('.name').textContent === 'JX FET'"));
    EXPECT_EQ (rack.getChassisHost().header().rackOrder[1], 0);

    // A parameter change reaches the page through its relay.
    auto* crosstalk = rack.getParameterTree().getParameter ("crosstalk");
    crosstalk->setValueNotifyingHost (0.0f);
    EXPECT_TRUE (waitForScript (browser,
        "document.querySelector('jx-rack').q('.knob[data-param=\"crosstalk\"] .readout').textContent === 'BYPASS'"));

    // The smallest editor still shows the whole front.
    editor->setSize (280, 400);
    EXPECT_TRUE (waitForScript (browser, "(() => { const m = document.querySelector('jx-rack'); const r = m.getBoundingClientRect();"
                                         " return m.viewScale < 1 && r.width <= window.innerWidth && r.height <= window.innerHeight; })()"));
    captureScreen (juce::File (JX_ARTEFACT_DIR).getChildFile ("rack-editor.png"));

    // A wait that gives up: the script's late answer lands harmlessly and the next script still
    // gets its own answer.
    editor->held = true;
    pumpFor (60);
    EXPECT_FALSE (evaluate (browser, "(() => { const t = Date.now(); while (Date.now() - t < 400); return 1; })()", 50));
    const auto next = evaluate (browser, "2", 3000);
    editor->held = false;
    ASSERT_TRUE (next.has_value());
    EXPECT_EQ ((int) *next, 2);
    editor.reset();
}
