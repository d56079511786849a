// The rack editor with its real web view under a private X server: the page binds, receives the
// chassis event and moves units through the editor's native.
#include "BrowserHarness.h"
#include "ChassisTestSupport.h"
#include "EditorTestSupport.h"
#include "editor/PageBridge.h"
#include "editor/RackEditor.h"
#include "platform/Clock.h"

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
            emitPageEvent (getBrowser(), "chassis", makeChassisEvent());
    }

    bool held = false;
};

struct RackEditorInBrowser : testing::Test
{
    static inline std::unique_ptr<PrivateXServer> server;
    static inline std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;

    static void SetUpTestSuite()
    {
        std::signal (SIGPIPE, SIG_IGN);
        setenv ("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
        setenv ("JX_CHASSIS_NAMESPACE", rack::test::uniqueNamespace ("rke").c_str(), 1);
        server = std::make_unique<PrivateXServer>();
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        tolerateXErrors();
    }

    static void TearDownTestSuite()
    {
        gui.reset();
        server.reset();
    }

    void SetUp() override
    {
        if (! server->running())
            GTEST_SKIP() << "no Xvfb";
    }

    void process()
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        buffer.clear();
        rack.processBlock (buffer, midi);
    }

    // A result can also arrive after its wait has given up, so the state lives on the heap.
    std::optional<juce::var> quietEvaluate (juce::WebBrowserComponent& browser, const juce::String& script)
    {
        editor->held = true;
        pumpFor (60);

        struct Pending { bool finished = false; std::optional<juce::var> value; };
        auto pending = std::make_shared<Pending>();
        browser.evaluateJavascript (script, [pending] (juce::WebBrowserComponent::EvaluationResult result)
        {
            if (const auto* v = result.getResult())
                pending->value = *v;
            pending->finished = true;
        });
        pumpUntil ([&] { return pending->finished; }, 2000);

        editor->held = false;
        return pending->value;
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
} // namespace

TEST_F (RackEditorInBrowser, FrontShowsAndMovesTheUnits)
{
    rack.prepareToPlay (48000.0, 512);
    ASSERT_TRUE (rack.getChassisHost().isMapped());
    const auto now = platform::tickMilliseconds();
    rack::test::fakeUnit (rack.getChassisHost().slot (0), 11, "JX FET", now, 0.3f, 0.4f, 0.5f, 1.0f, 100);
    rack::test::fakeUnit (rack.getChassisHost().slot (1), 12, "JX Opto", now, 0.3f, 0.3f, 0.5f, 1.0f, -1);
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
    EXPECT_TRUE (waitForScript (browser, "document.querySelector('jx-rack').q('.build').textContent.startsWith('V 0.6.0')"));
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
    editor.reset();
}
