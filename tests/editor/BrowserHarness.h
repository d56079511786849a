#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#undef None
#undef Status
#undef Bool
#undef True
#undef False

#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace jx::test
{
/** A private X server for one test program, so the real web view can run without a desktop. */
class PrivateXServer
{
public:
    PrivateXServer()
    {
        if (access ("/usr/bin/Xvfb", X_OK) != 0)
            return;

        // Xvfb picks a free display itself and reports it on a pipe, so test programs started
        // side by side never share (and then lose) one server.
        int reported[2];

        if (pipe (reported) != 0)
            return;

        pid = fork();

        if (pid == 0)
        {
            prctl (PR_SET_PDEATHSIG, SIGTERM);   // never outlive the test, however it ends
            close (reported[0]);
            const auto fd = juce::String (reported[1]);
            execl ("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.toRawUTF8(), "-screen", "0", "1024x768x24",
                   "-nolisten", "tcp", static_cast<char*> (nullptr));
            _exit (127);
        }

        close (reported[1]);
        const auto number = readDisplayNumber (reported[0]);
        close (reported[0]);

        if (pid < 0 || number < 0)
        {
            stop();
            return;
        }

        const auto name = ":" + juce::String (number);
        setenv ("DISPLAY", name.toRawUTF8(), 1);
        display = name;
    }

    ~PrivateXServer() { stop(); }

    bool running() const { return display.isNotEmpty(); }
    const juce::String& name() const { return display; }

private:
    /** The number Xvfb writes once it listens; -1 when it fails or takes over 10 s. */
    static int readDisplayNumber (int fd)
    {
        std::string text;

        for (int waited = 0; waited < 10000; waited += 25)
        {
            pollfd readable { fd, POLLIN, 0 };

            if (poll (&readable, 1, 25) > 0)
            {
                char chunk[32];
                const auto got = read (fd, chunk, sizeof (chunk));

                if (got <= 0)
                    break;

                text.append (chunk, (size_t) got);

                if (text.find ('\n') != std::string::npos)
                    return std::atoi (text.c_str());
            }
        }

        return -1;
    }

    void stop()
    {
        if (pid > 0)
        {
            kill (pid, SIGTERM);
            waitpid (pid, nullptr, 0);
        }

        pid = -1;
    }

    pid_t pid = -1;
    juce::String display;
};

/** Hosts install an X error handler that carries on; without one, Xlib ends the process on the
    first harmless error (an atom a missing window manager never created, say). */
inline void tolerateXErrors()
{
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
}

/** Runs the message loop until `done` holds or the time is up; returns `done()`. */
inline bool pumpUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
    }

    return true;
}

inline void pumpFor (int milliseconds)
{
    pumpUntil ([] { return false; }, milliseconds);
}

/** Where the answers to evaluate()'s scripts land, by each script's token (see evaluate). */
struct EvaluationAnswers
{
    struct Answer
    {
        bool failed = false;
        juce::var value;
    };

    int nextToken = 1;
    std::map<int, Answer> byToken;
};

inline const std::shared_ptr<EvaluationAnswers>& evaluationAnswers()
{
    static const auto answers = std::make_shared<EvaluationAnswers>();
    return answers;
}

/**
    Evaluates a script in the page (an expression or statements; its completion value counts) and
    waits for its (JSON-compatible) result; nothing when the script throws or the time is up
    first.

    The Linux web view answers every script it runs, also the ones sent without a callback (each
    event an editor emits is one), while the editor hands the answers to the waiting callbacks in
    order, dropping those that find none: while a page gets meters, an event's answer takes this
    script's callback, and this script's answer may come when no callback waits. So the answer
    carries the script's token and every callback files what it gets under that token; cheap extra
    scripts keep callbacks waiting, and the script, which the page runs only once, is sent again
    while no answer has come.
*/
inline std::optional<juce::var> evaluate (juce::WebBrowserComponent& browser, const juce::String& script, int timeoutMs = 5000)
{
    const auto answers = evaluationAnswers();
    const auto token = answers->nextToken++;
    const auto file = [answers] (juce::WebBrowserComponent::EvaluationResult result)
    {
        const auto* v = result.getResult();

        if (v == nullptr || ! v->hasProperty ("jxEvaluated"))
            return;

        auto& answer = answers->byToken[(int) (*v)["jxEvaluated"]];
        answer.failed = v->hasProperty ("jxFailed");
        answer.value = (*v)["value"];
    };

    // The page runs the script once and keeps its outcome, so sending it again is safe.
    const auto literal = juce::JSON::toString (script, juce::JSON::FormatOptions {}.withEncoding (juce::JSON::Encoding::ascii));
    const auto key = juce::String (token);
    const auto tagged = "(() => { const done = (window.jxEvaluations = window.jxEvaluations || {});"
                        " if (! (" + key + " in done)) { try { done[" + key + "] = { value: (0, eval)(" + literal + ") }; }"
                        " catch (e) { done[" + key + "] = { jxFailed: true }; } }"
                        " return Object.assign({ jxEvaluated: " + key + " }, done[" + key + "]); })()";

    // Extra callbacks must outpace the answers to events (thirty a second from a meters timer),
    // or none waits when the answer comes; an answer that was dropped all the same is asked for again.
    const auto answered = [&] { return answers->byToken.count (token) != 0; };
    const auto start = juce::Time::getMillisecondCounter();
    auto lastSent = start;
    browser.evaluateJavascript (tagged, file);

    for (auto extra = 4; ! answered() && juce::Time::getMillisecondCounter() - start < (juce::uint32) timeoutMs; extra = 2)
    {
        for (int i = 0; i < extra; ++i)
            browser.evaluateJavascript ("0", file);

        pumpUntil (answered, 10);

        if (! answered() && juce::Time::getMillisecondCounter() - lastSent > 500)
        {
            lastSent = juce::Time::getMillisecondCounter();
            browser.evaluateJavascript (tagged, file);
        }
    }

    const auto found = answers->byToken.find (token);

    if (found == answers->byToken.end())
        return std::nullopt;

    const auto answer = found->second;
    answers->byToken.erase (found);

    if (answer.failed)
        return std::nullopt;

    return answer.value;
}

/** True when the page evaluates `condition` to a truthy value. Scripts cross the Linux web
    view's pipe, so they must be ASCII: write other characters as \\uXXXX escapes. */
inline bool scriptHolds (juce::WebBrowserComponent& browser, const juce::String& condition, int timeoutMs = 5000)
{
    const auto value = evaluate (browser, "!!(" + condition + ")", timeoutMs);
    return value.has_value() && (bool) *value;
}

/** Polls `condition` in the page until it holds or the time is up. */
inline bool waitForScript (juce::WebBrowserComponent& browser, const juce::String& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (juce::Time::getMillisecondCounter() < end)
    {
        if (scriptHolds (browser, condition, 2000))
            return true;

        pumpFor (50);
    }

    return false;
}

inline juce::WebBrowserComponent* findBrowser (juce::Component& root)
{
    if (auto* browser = dynamic_cast<juce::WebBrowserComponent*> (&root))
        return browser;

    for (auto* child : root.getChildren())
        if (auto* browser = findBrowser (*child))
            return browser;

    return nullptr;
}

/** Captures the whole X screen into `file` (PNG) with ImageMagick's import. */
inline bool captureScreen (const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::ChildProcess capture;

    if (! capture.start (juce::StringArray { "import", "-window", "root", file.getFullPathName() }))
        return false;

    capture.waitForProcessToFinish (20000);
    return file.existsAsFile() && file.getSize() > 0;
}
/** Base of the test suites that open a real web view: one private X server and one framework
    instance per test program; each test is skipped when Xvfb cannot start. */
struct WebViewTest : ::testing::Test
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
};
} // namespace jx::test
