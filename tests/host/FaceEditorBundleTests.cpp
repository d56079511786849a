// The editors that keep their page's face (the strip's and the three-slot compressor's), opened
// through their built bundles the way a DAW opens them, on a private X server: the size they
// open at from the stored width, the face's aspect once the page has reported it, and the width
// a host's resize leaves in the plug-in's state.
#include "BrowserHarness.h"
#include "PluginLoader.h"

#include <csignal>

namespace jx::host::test
{
namespace
{
using jx::test::PrivateXServer;
using jx::test::pumpFor;
using jx::test::pumpUntil;

constexpr int faceTimeoutMs = 30000;

struct StoredWidth
{
    int stored;
    int openingWidth, openingHeight;   // before the page has reported its face
};

/** One face-locked editor: its bundle, its window limits and what it opens at. */
struct FaceEditorBundle
{
    const char* label;
    const char* path;
    int minWidth, minHeight, maxWidth, maxHeight;
    int freshWidth, freshHeight;
    std::vector<StoredWidth> storedWidths;
};

const FaceEditorBundle bundles[] {
    // 1600 at the opening 1.35 would need 1185 rows, past the 1150 limit: the limits win.
    { "strip_clap", JX_STRIP_CLAP, 560, 420, 1600, 1150, 756, 560, { { 2000, 1552, 1150 }, { 1000, 1000, 741 } } },
    { "clamp_vst3", JX_CLAMP_VST3, 640, 360, 1800, 1100, 900, 520, { { 500, 640, 370 }, { 2000, 1800, 1040 } } },
};

std::string bundleName (const ::testing::TestParamInfo<FaceEditorBundle>& info) { return info.param.label; }

class FaceEditorThroughBundle : public ::testing::TestWithParam<FaceEditorBundle>
{
protected:
    static void SetUpTestSuite()
    {
        std::signal (SIGPIPE, SIG_IGN);   // the web view's pipe may close under a write
        server = std::make_unique<PrivateXServer>();
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        jx::test::tolerateXErrors();
    }

    static void TearDownTestSuite() { gui.reset(); }

    void SetUp() override
    {
        if (! server->running())
            GTEST_SKIP() << "no Xvfb";
    }

    std::unique_ptr<juce::AudioPluginInstance> load() const
    {
        juce::String error;
        auto instance = loadPlugin (juce::File (GetParam().path), 48000.0, 512, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    static std::unique_ptr<juce::AudioProcessorEditor> openEditor (juce::AudioPluginInstance& instance)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditorIfNeeded());

        if (editor != nullptr)
        {
            editor->setTopLeftPosition (0, 0);
            editor->addToDesktop (0);
            editor->setVisible (true);
        }

        return editor;
    }

    /** Waits until the page has reported a face whose aspect differs from the opening one. */
    static bool faceReported (const juce::Component& editor, int openingWidth, int openingHeight)
    {
        return pumpUntil ([&] { return editor.getWidth() != openingWidth || editor.getHeight() != openingHeight; }, faceTimeoutMs);
    }

    static std::unique_ptr<juce::XmlElement> pluginState (juce::AudioPluginInstance& instance)
    {
        const auto block = savePluginState (instance);
        return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    }

    static void storeWidth (juce::AudioPluginInstance& instance, int width)
    {
        auto state = pluginState (instance);
        ASSERT_NE (state, nullptr);
        state->setAttribute ("editorWidth", width);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*state, block);
        restorePluginState (instance, block);
    }

    /** The size at `width` for the face's aspect, within the limits (the height to a row). */
    void expectFaceSize (const juce::Component& editor, int width, double aspect, const juce::String& what) const
    {
        const auto& b = GetParam();
        const auto expectedWidth = juce::jlimit ((int) std::ceil (b.minHeight * aspect - 0.5), (int) std::floor (b.maxHeight * aspect + 0.5), width);
        EXPECT_NEAR (editor.getWidth(), expectedWidth, 1) << what;
        EXPECT_NEAR (editor.getHeight(), editor.getWidth() / aspect, 1.0) << what;
        EXPECT_GE (editor.getHeight(), b.minHeight) << what;
        EXPECT_LE (editor.getHeight(), b.maxHeight) << what;
    }

    // The server outlives the framework's own connection to it.
    static inline std::unique_ptr<PrivateXServer> server;
    static inline std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};

TEST_P (FaceEditorThroughBundle, OpensAtTheStoredWidthAndKeepsThePagesFaceWithinItsLimits)
{
    const auto& b = GetParam();
    auto instance = load();
    ASSERT_NE (instance, nullptr);

    // A fresh instance: the opening size, then the face's aspect at the same width.
    auto editor = openEditor (*instance);
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), b.freshWidth);
    EXPECT_EQ (editor->getHeight(), b.freshHeight);
    ASSERT_TRUE (faceReported (*editor, b.freshWidth, b.freshHeight)) << "the page never reported its face";
    pumpFor (500);
    const auto aspect = editor->getWidth() / (double) editor->getHeight();
    expectFaceSize (*editor, b.freshWidth, aspect, "fresh");
    editor.reset();

    for (const auto& s : b.storedWidths)
    {
        const auto what = "stored " + juce::String (s.stored);
        storeWidth (*instance, s.stored);
        editor = openEditor (*instance);
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), s.openingWidth) << what;
        EXPECT_EQ (editor->getHeight(), s.openingHeight) << what;
        ASSERT_TRUE (faceReported (*editor, s.openingWidth, s.openingHeight)) << what;
        pumpFor (500);
        expectFaceSize (*editor, s.openingWidth, aspect, what);
        editor.reset();
    }
}

TEST_P (FaceEditorThroughBundle, AHostsResizeKeepsTheAspectAndIsStoredInTheState)
{
    const auto& b = GetParam();
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    auto editor = openEditor (*instance);
    ASSERT_NE (editor, nullptr);
    ASSERT_TRUE (faceReported (*editor, b.freshWidth, b.freshHeight));
    pumpFor (500);
    const auto aspect = editor->getWidth() / (double) editor->getHeight();

    // The host asks for a wider window, as a user dragging its corner does.
    const auto wider = b.freshWidth + 100;
    editor->setSize (wider, juce::roundToInt (wider / aspect));
    pumpUntil ([&] { return false; }, 500);
    expectFaceSize (*editor, wider, aspect, "resized");

    auto state = pluginState (*instance);
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getIntAttribute ("editorWidth"), editor->getWidth());

    // The next editor opens at that width.
    editor.reset();
    editor = openEditor (*instance);
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), state->getIntAttribute ("editorWidth"));
}

INSTANTIATE_TEST_SUITE_P (Bundles, FaceEditorThroughBundle, ::testing::ValuesIn (bundles), bundleName);
} // namespace
} // namespace jx::host::test
