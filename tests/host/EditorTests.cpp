// Each deliverable's editor opened the way a DAW opens it: through the built bundle, in a window
// of the host's own, on a private X server. Web editors draw in a helper process that loads the
// bundle again, so these checks are what shows that the page works from the shipped module.
#include "BrowserHarness.h"
#include "HostTestSupport.h"

#include <csignal>
#include <cstdlib>
#include <map>
#include <set>

namespace jx::host::test
{
namespace
{
using jx::test::captureScreen;
using jx::test::PrivateXServer;
using jx::test::pumpFor;
using jx::test::pumpUntil;

constexpr int renderTimeoutMs = 30000;
constexpr int exitTimeoutMs = 10000;
// The web engine's background threads first wake about ten seconds after it is loaded; a host
// that has dropped the engine by then runs them in unmapped code.
constexpr juce::uint32 engineWakeMs = 12500;
// Set for this program started as a host to be killed: names the file it reports to.
constexpr const char* holdingRole = "JX_TEST_HOLD_EDITOR_REPORT";

juce::File artefactDir() { return juce::File (JX_ARTEFACT_DIR); }

struct ProcessInfo
{
    pid_t parent = 0;
    char state = '?';
    juce::String commandLine;
};

/** What /proc tells of one process; nothing once it has gone. */
std::optional<ProcessInfo> readProcess (pid_t pid)
{
    const juce::File dir ("/proc/" + juce::String (pid));
    const auto stat = dir.getChildFile ("stat").loadFileAsString();

    // "pid (name) state ppid ...": the name may hold spaces and brackets, so read after the last ')'.
    const auto afterName = stat.fromLastOccurrenceOf (")", false, false).trim();

    if (afterName.isEmpty())
        return std::nullopt;

    ProcessInfo info;
    info.state = (char) afterName[0];
    info.parent = (pid_t) afterName.substring (1).trim().getIntValue();

    // Arguments end in nul characters.
    juce::MemoryBlock raw;
    dir.getChildFile ("cmdline").loadFileAsData (raw);
    auto* bytes = static_cast<char*> (raw.getData());
    std::replace (bytes, bytes + raw.getSize(), '\0', ' ');
    info.commandLine = juce::String::fromUTF8 (bytes, (int) raw.getSize()).trim();
    return info;
}

std::map<pid_t, ProcessInfo> allProcesses()
{
    std::map<pid_t, ProcessInfo> processes;

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto name = entry.getFile().getFileName();

        if (name.containsOnly ("0123456789"))
            if (auto info = readProcess ((pid_t) name.getIntValue()))
                processes[(pid_t) name.getIntValue()] = *info;
    }

    return processes;
}

/** Our children that run a web view for a plug-in module. */
std::map<pid_t, ProcessInfo> webViewHelpers()
{
    std::map<pid_t, ProcessInfo> helpers;

    for (const auto& [pid, info] : allProcesses())
        if (info.parent == getpid() && info.commandLine.contains ("--juce-gtkwebkitfork-child"))
            helpers[pid] = info;

    return helpers;
}

/** The helpers and every process they started (the web engine's own processes). */
std::set<pid_t> helperTree (const std::map<pid_t, ProcessInfo>& helpers)
{
    const auto processes = allProcesses();
    std::set<pid_t> tree;

    for (const auto& helper : helpers)
        tree.insert (helper.first);

    for (auto grew = true; grew;)
    {
        grew = false;

        for (const auto& [pid, info] : processes)
            if (tree.count (info.parent) != 0 && tree.insert (pid).second)
                grew = true;
    }

    return tree;
}

/** Gone, or ended and waiting for a parent that is no longer ours to reap it. */
bool hasEnded (pid_t pid)
{
    const auto info = readProcess (pid);
    return ! info.has_value() || info->state == 'Z' || info->state == 'X';
}

/** How much of a picture is drawn: the share of pixels unlike its commonest colour, and how
    many colours (to 4 bits a channel) it holds. A window nothing drew into has one colour. */
struct Coverage
{
    double drawnShare = 0.0;
    size_t colours = 0;

    bool looksDrawn() const { return drawnShare >= 0.05 && colours >= 24; }
};

Coverage measureCoverage (const juce::Image& picture)
{
    std::map<juce::uint32, int> counts;
    const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            ++counts[pixels.getPixelColour (x, y).getARGB() & 0x00f0f0f0u];

    const auto total = picture.getWidth() * picture.getHeight();

    if (total == 0)
        return {};

    int commonest = 0;

    for (const auto& entry : counts)
        commonest = std::max (commonest, entry.second);

    return { 1.0 - (double) commonest / total, counts.size() };
}

/** The part of the screen the editor covers, taken from a screenshot; null when none could be taken. */
juce::Image captureEditor (const juce::Component& editor, const juce::File& screenFile)
{
    if (! captureScreen (screenFile))
        return {};

    const auto screen = juce::ImageFileFormat::loadFrom (screenFile);
    const auto area = editor.getScreenBounds().getIntersection (screen.getBounds());
    return area.isEmpty() ? juce::Image() : screen.getClippedImage (area).createCopy();
}

/** Host-level editor checks; one private X server serves the whole program. */
class EditorTest : public DeliverableTest
{
protected:
    static void SetUpTestSuite()
    {
        std::signal (SIGPIPE, SIG_IGN);   // the web view's pipe may close under a write

        // A host to be killed draws on its starter's server, which must outlive it.
        if (std::getenv (holdingRole) == nullptr)
            server = std::make_unique<PrivateXServer>();

        jx::test::tolerateXErrors();
    }

    void SetUp() override
    {
        if (server != nullptr && ! server->running())
            GTEST_SKIP() << "no Xvfb";
    }

    /** Opens the instance's editor in a window of ours at the top left of the screen. */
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

    /** Waits until the editor's area of the screen is drawn; keeps the last look of it either way. */
    Coverage waitUntilDrawn (const juce::Component& editor, const juce::String& name) const
    {
        // Test cases run as separate processes side by side: each grabs the screen into its own file.
        const juce::TemporaryFile screenGrab (".png");
        const auto& screenFile = screenGrab.getFile();
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) renderTimeoutMs;
        Coverage coverage;
        juce::Image picture;

        do
        {
            pumpFor (250);
            picture = captureEditor (editor, screenFile);

            if (picture.isValid())
                coverage = measureCoverage (picture);
        }
        while (! coverage.looksDrawn() && juce::Time::getMillisecondCounter() < end);

        if (picture.isValid())
        {
            const auto file = artefactDir().getChildFile (juce::String (row().label) + "-" + name + ".png");
            file.getParentDirectory().createDirectory();
            file.deleteFile();
            juce::FileOutputStream out (file);
            juce::PNGImageFormat().writeImageToStream (picture, out);
        }

        return coverage;
    }

    // Outlives the framework's own connection, which is closed when the test environment ends.
    static inline std::unique_ptr<PrivateXServer> server;
};

TEST_P (EditorTest, OpensDrawsAndClosesCleanly)
{
    const auto& spec = row().editor;
    ASSERT_TRUE (webViewHelpers().empty()) << "a web view helper outlived an earlier test";

    auto instance = load();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());

    auto editor = openEditor (*instance);
    ASSERT_NE (editor, nullptr);

    const auto coverage = waitUntilDrawn (*editor, "editor");
    EXPECT_TRUE (coverage.looksDrawn())
        << "the editor's area stayed blank: " << coverage.colours << " colours, "
        << juce::roundToInt (coverage.drawnShare * 100.0) << "% drawn; see "
        << artefactDir().getChildFile (juce::String (row().label) + "-editor.png").getFullPathName();

    EXPECT_GE (editor->getWidth(), spec.minWidth);
    EXPECT_LE (editor->getWidth(), spec.maxWidth);
    EXPECT_GE (editor->getHeight(), spec.minHeight);
    EXPECT_LE (editor->getHeight(), spec.maxHeight);

    // The page's helper runs the shipped module itself, not the host program.
    const auto helpers = webViewHelpers();
    const auto module = juce::File (row().path).isDirectory()
                            ? juce::File (row().path).getChildFile ("Contents/x86_64-linux/" + row().name + ".so")
                            : juce::File (row().path);

    if (spec.hasWebEditor)
    {
        ASSERT_EQ (helpers.size(), 1u) << "one web view, one helper";
        EXPECT_TRUE (helpers.begin()->second.commandLine.contains (module.getFullPathName()))
            << helpers.begin()->second.commandLine;
    }
    else
    {
        EXPECT_TRUE (helpers.empty()) << "a framework editor starts no web view";
    }

    const auto started = helperTree (helpers);

    // Closed as a host closes it: the window first, then the instance (and with it the module).
    editor.reset();
    instance.reset();
    pumpFor (500);   // late timer or socket callbacks into an unloaded module would land here

    EXPECT_TRUE (webViewHelpers().empty()) << "the web view helper is still running";
    EXPECT_TRUE (pumpUntil ([&] { return std::all_of (started.begin(), started.end(), hasEnded); }, exitTimeoutMs))
        << "processes of the web view outlived the editor";
}

/** A host closes and reopens editors, and removes plug-ins and adds them again; the module is
    unloaded and loaded again in between, while whatever it started in the process runs on. */
TEST_P (EditorTest, ReopensAndSurvivesBeingRemovedAndAddedAgain)
{
    const auto started = juce::Time::getMillisecondCounter();

    for (const auto* pass : { "first", "second" })
    {
        auto instance = load();
        ASSERT_NE (instance, nullptr) << pass;

        for (const auto* opening : { "open", "reopen" })
        {
            auto editor = openEditor (*instance);
            ASSERT_NE (editor, nullptr) << pass << " " << opening;
            const auto coverage = waitUntilDrawn (*editor, juce::String (pass) + "-" + opening);
            EXPECT_TRUE (coverage.looksDrawn()) << "the " << pass << " instance's editor stayed blank (" << opening << ")";
            editor.reset();
            EXPECT_TRUE (webViewHelpers().empty()) << "the editor's helper is still running";
        }

        instance.reset();
        pumpFor (200);
    }

    if (row().editor.hasWebEditor)
        pumpUntil ([&] { return juce::Time::getMillisecondCounter() - started > engineWakeMs; }, (int) engineWakeMs);
}

/** A host killed with an editor open (kill -9): the web view's helper and the web engine's
    processes end with it, and the helper's temporary executable is gone. The host is this
    program again, started in the holding role below. */
TEST_P (EditorTest, AHostKilledWithItsEditorOpenTakesTheWebViewAlongAndLeavesNoFile)
{
    if (! row().editor.hasWebEditor)
        GTEST_SKIP() << "no web view";

    if (const auto* report = std::getenv (holdingRole))
    {
        // The host's role: open the editor, tell who runs its web view, then wait to be killed.
        auto instance = load();
        ASSERT_NE (instance, nullptr);
        auto editor = openEditor (*instance);
        ASSERT_NE (editor, nullptr);
        ASSERT_TRUE (pumpUntil ([] { return ! webViewHelpers().empty(); }, renderTimeoutMs));
        waitUntilDrawn (*editor, "held");
        juce::File (report).replaceWithText (juce::String (getpid()) + " " + juce::String (webViewHelpers().begin()->first));
        pumpFor (600000);
        return;
    }

    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const juce::TemporaryFile report;
    setenv (holdingRole, report.getFile().getFullPathName().toRawUTF8(), 1);
    juce::ChildProcess host;
    const auto started = host.start (juce::StringArray {
        juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
        juce::String ("--gtest_filter=") + test->test_suite_name() + "." + test->name() }, 0);
    unsetenv (holdingRole);
    ASSERT_TRUE (started);
    ASSERT_TRUE (pumpUntil ([&] { return report.getFile().getSize() > 0; }, 2 * renderTimeoutMs)) << "the host never showed its editor";

    const auto pids = juce::StringArray::fromTokens (report.getFile().loadFileAsString(), " ", {});
    const auto hostPid = (pid_t) pids[0].getIntValue();
    const auto helperPid = (pid_t) pids[1].getIntValue();
    const auto helperInfo = readProcess (helperPid);
    ASSERT_TRUE (helperInfo.has_value());
    const auto engine = helperTree ({ { helperPid, *helperInfo } });

    const auto executable = juce::File ("/proc/" + juce::String (helperPid) + "/exe").getLinkedTarget()
                                .getFullPathName().upToLastOccurrenceOf (" (deleted)", false, false);

    ASSERT_EQ (kill (hostPid, SIGKILL), 0);
    host.waitForProcessToFinish (exitTimeoutMs);

    EXPECT_TRUE (pumpUntil ([&] { return std::all_of (engine.begin(), engine.end(), hasEnded); }, exitTimeoutMs))
        << "the web view's processes outlived their host";
    EXPECT_FALSE (juce::File (executable).existsAsFile()) << executable << " was left behind";

    for (const auto pid : engine)   // whatever is left, so the next test starts clean
        if (! hasEnded (pid))
            kill (pid, SIGKILL);
}

JX_INSTANTIATE_FOR_DELIVERABLES (EditorTest);
} // namespace
} // namespace jx::host::test
