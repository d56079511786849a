// The adapter's editor with the test unit's processor in reach: closing it, or destroying the
// instance with it open, while callbacks for it are still queued. The editor starts a web view.

#include "shell/clap/ClapAdapter.h"
#include "shell/clap/ClapEditorHost.h"
#include "shell/clap/ClapIdentity.h"
#include "shell/clap/ClapMessageThreadCall.h"

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

const jx::clap::PluginIdentity& jx::clap::pluginIdentity()
{
    static const char* const features[] = { "audio-effect", nullptr };
    static const PluginIdentity identity { "com.gravelhorn.jx.editorclosetest", "Editor Close Test", "Gravelhorn Labs", "0.6.0", features };
    return identity;
}

namespace jx::test
{
namespace
{
// Units of this process join only their own chassis frames, never another test run's.
const bool privateChassis = setenv ("JX_CHASSIS_NAMESPACE", ("clape" + std::to_string (getpid() % 10000000)).c_str(), 1) == 0;

/** A host that serves nothing but, when told to, the fd and timer registrations that make its
    main thread our message thread. */
struct LoopHost
{
    explicit LoopHost (bool offerLoopServices) : offerLoop (offerLoopServices)
    {
        host.clap_version = CLAP_VERSION;
        host.host_data = this;
        host.name = host.vendor = host.url = host.version = "";
        host.get_extension = [] (const clap_host* h, const char* id) -> const void*
        {
            auto& self = *static_cast<LoopHost*> (h->host_data);
            const std::string_view ext (id);

            if (ext == CLAP_EXT_TIMER_SUPPORT && self.offerLoop)    return &self.timers;
            if (ext == CLAP_EXT_POSIX_FD_SUPPORT && self.offerLoop) return &self.fds;
            return nullptr;
        };
        host.request_restart = host.request_process = host.request_callback = [] (const clap_host*) {};

        timers.register_timer = [] (const clap_host*, uint32_t, clap_id* id) { *id = 1; return true; };
        timers.unregister_timer = [] (const clap_host*, clap_id) { return true; };
        fds.register_fd = [] (const clap_host*, int, uint32_t) { return true; };
        fds.modify_fd = [] (const clap_host*, int, uint32_t) { return true; };
        fds.unregister_fd = [] (const clap_host*, int) { return true; };
    }

    bool offerLoop;
    clap_host host {};
    clap_host_timer_support timers {};
    clap_host_posix_fd_support fds {};
};

const clap_plugin_descriptor& descriptor()
{
    static const clap_plugin_descriptor d { CLAP_VERSION, "com.gravelhorn.jx.editorclosetest", "Editor Close Test", "", "", "", "", "0.6.0", "", nullptr };
    return d;
}

// The framework's X11 embedding posts callbacks holding plain pointers to itself; one still
// queued when the host closes the editor must run before the editor goes, whether the host's
// main thread or our private thread serves the loop, and whether the host closes the editor or
// destroys the instance with it open.
TEST (ClapEditorClose, CallbacksQueuedForTheEditorRunBeforeItCloses)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";

    // This program is no module for the web view's helper to load: the helper ends at once and
    // its pipe closes under the editor's first write.
    std::signal (SIGPIPE, SIG_IGN);

    for (const bool offerLoop : { true, false })
    {
        for (const bool closeFirst : { true, false })
        {
            SCOPED_TRACE (testing::Message() << "host drives the loop: " << offerLoop << ", editor closed first: " << closeFirst);
            LoopHost host (offerLoop);
            auto* adapter = new clap::ClapAdapter (&host.host, &descriptor());
            const auto* plugin = adapter->plugin();
            ASSERT_TRUE (plugin->init (plugin));

            auto* gui = static_cast<const clap_plugin_gui*> (plugin->get_extension (plugin, CLAP_EXT_GUI));
            ASSERT_NE (gui, nullptr);
            ASSERT_TRUE (gui->create (plugin, CLAP_WINDOW_API_X11, false));

            // Delivered after the test's scope when the fault is back, so it owns what it writes.
            struct Outcome { std::atomic<bool> ran { false }, editorAlive { false }; };
            auto outcome = std::make_shared<Outcome>();

            clap::runOnMessageThread ([&]
            {
                juce::Component::SafePointer<juce::Component> editor (adapter->editorHost()->getEditor());
                ASSERT_NE (editor, nullptr);
                juce::MessageManager::callAsync ([outcome, editor]
                {
                    outcome->editorAlive = editor != nullptr;
                    outcome->ran = true;
                });
            });

            if (closeFirst)
            {
                gui->destroy (plugin);
                EXPECT_TRUE (outcome->ran.load());
            }

            plugin->destroy (plugin);
            EXPECT_TRUE (outcome->ran.load());
            EXPECT_TRUE (outcome->editorAlive.load());
        }
    }
}
} // namespace
} // namespace jx::test
