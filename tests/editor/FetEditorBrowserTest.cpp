#include "BrowserHarness.h"
#include "EditorTestSupport.h"

#include "fet/editor/FetCompEditor.h"
#include "fet/processor/FetCompProcessor.h"

using namespace jx;
using namespace jx::test;

namespace
{
struct FetEditorInBrowser : ::testing::Test
{
    static inline std::unique_ptr<PrivateXServer> server;
    static inline std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;

    static void SetUpTestSuite()
    {
        std::signal (SIGPIPE, SIG_IGN);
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

    ScratchUserData userData;
};

bool waitForScript (juce::WebBrowserComponent& browser, const juce::String& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (juce::Time::getMillisecondCounter() < end)
    {
        if (const auto value = evaluate (browser, "!!(" + condition + ")", 2000); value && (bool) *value)
            return true;

        pumpFor (50);
    }

    return false;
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
} // namespace

TEST_F (FetEditorInBrowser, FaceplateLoadsAndReceivesMetersAndTransfer)
{
    FetCompProcessor processor;
    runAudio (processor);

    auto editor = std::make_unique<FetCompEditor> (processor);
    editor->setTopLeftPosition (20, 20);
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto* browser = findBrowser (*editor);
    ASSERT_NE (browser, nullptr);

    const auto artefacts = juce::File (JX_ARTEFACT_DIR);

    if (! waitForScript (*browser, "document.querySelector('jx-fet') && document.querySelector('jx-fet').shadowRoot", 30000))
    {
        captureScreen (artefacts.getChildFile ("fet-editor-not-ready.png"));
        FAIL() << "the faceplate never mounted";
    }

    evaluate (*browser, "window.jxSeen = { meters: 0, transfer: 0 };"
                        "window.__JUCE__.backend.addEventListener('meters', m => { jxSeen.meters++; jxSeen.lastMeters = m; });"
                        "window.__JUCE__.backend.addEventListener('transfer', t => { jxSeen.transfer++; jxSeen.lastTransfer = t; });");
    EXPECT_TRUE (waitForScript (*browser, "jxSeen.meters > 3 && typeof jxSeen.lastMeters.gr === 'number'", 5000));

    // A curve setting changes: a new curve arrives within a few ticks.
    auto* ratio = processor.getParameterTree().getParameter ("ratio");
    ratio->setValueNotifyingHost (ratio->convertTo0to1 (8.0f));
    EXPECT_TRUE (waitForScript (*browser, "jxSeen.transfer > 0 && jxSeen.lastTransfer.in.length === 31"
                                          " && jxSeen.lastTransfer.out.length === 31", 5000));

    // The page calls a native and gets its answer.
    evaluate (*browser, "import('./juce/index.js').then(l => l.getNativeFunction('getUiState')())"
                        ".then(s => { jxSeen.build = s.build; })");
    EXPECT_TRUE (waitForScript (*browser, "typeof jxSeen.build === 'string' && jxSeen.build.startsWith('0.6.0')", 5000));

    pumpFor (1500);
    EXPECT_TRUE (captureScreen (artefacts.getChildFile ("fet-editor.png")));
    editor.reset();
}
