// The adapter in-process, with the test unit's processor in reach: what the plug-in tells the
// host on its own (editor gestures, latency changes) and how it drives the message loop.

#include "clap/ClapAdapter.h"
#include "clap/ClapIdentity.h"

#include <gtest/gtest.h>

#include <unistd.h>

const jx::clap::PluginIdentity& jx::clap::pluginIdentity()
{
    static const char* const features[] = { "audio-effect", nullptr };
    static const PluginIdentity identity { "com.gravelhorn.jx.adaptertest", "Adapter Test", "Gravelhorn Labs", "0.6.0", features };
    return identity;
}

namespace jx::test
{
namespace
{
// Units of this process join only their own chassis frames, never another test run's.
const bool privateChassis = setenv ("JX_CHASSIS_NAMESPACE", ("clapa" + std::to_string (getpid() % 10000000)).c_str(), 1) == 0;

/** A host that records what the plug-in asks for and, when told to, offers fd and timer services. */
struct RecordingHost
{
    explicit RecordingHost (bool offerLoopServices) : offerLoop (offerLoopServices)
    {
        host.clap_version = CLAP_VERSION;
        host.host_data = this;
        host.name = host.vendor = host.url = host.version = "";
        host.get_extension = [] (const clap_host* h, const char* id) -> const void*
        {
            auto& self = of (h);
            const std::string_view ext (id);

            if (ext == CLAP_EXT_PARAMS)  return &self.params;
            if (ext == CLAP_EXT_LATENCY) return &self.latency;
            if (ext == CLAP_EXT_TIMER_SUPPORT && self.offerLoop)    return &self.timers;
            if (ext == CLAP_EXT_POSIX_FD_SUPPORT && self.offerLoop) return &self.fds;
            return nullptr;
        };
        host.request_restart = [] (const clap_host* h) { ++of (h).restarts; };
        host.request_process = [] (const clap_host*) {};
        host.request_callback = [] (const clap_host* h) { ++of (h).callbacks; };

        params.rescan = [] (const clap_host*, uint32_t) {};
        params.clear = [] (const clap_host*, clap_id, uint32_t) {};
        params.request_flush = [] (const clap_host* h) { ++of (h).flushRequests; };
        latency.changed = [] (const clap_host* h) { ++of (h).latencyChanges; };

        timers.register_timer = [] (const clap_host* h, uint32_t, clap_id* id) { *id = 7; of (h).timerIds.push_back (7); return true; };
        timers.unregister_timer = [] (const clap_host* h, clap_id id)
        {
            auto& ids = of (h).timerIds;
            ids.erase (std::remove (ids.begin(), ids.end(), id), ids.end());
            return true;
        };
        fds.register_fd = [] (const clap_host* h, int fd, uint32_t) { of (h).fdList.push_back (fd); return true; };
        fds.modify_fd = [] (const clap_host*, int, uint32_t) { return true; };
        fds.unregister_fd = [] (const clap_host* h, int fd)
        {
            auto& list = of (h).fdList;
            list.erase (std::remove (list.begin(), list.end(), fd), list.end());
            return true;
        };
    }

    static RecordingHost& of (const clap_host* h) { return *static_cast<RecordingHost*> (h->host_data); }

    bool offerLoop;
    clap_host host {};
    clap_host_params params {};
    clap_host_latency latency {};
    clap_host_timer_support timers {};
    clap_host_posix_fd_support fds {};

    int restarts = 0, callbacks = 0, flushRequests = 0, latencyChanges = 0;
    std::vector<clap_id> timerIds;
    std::vector<int> fdList;
};

struct CollectedEvent
{
    uint16_t type;
    clap_id id;
    double value;
};

std::vector<CollectedEvent> flushEvents (const clap_plugin* plugin)
{
    std::vector<CollectedEvent> events;
    clap_output_events out { &events, [] (const clap_output_events* l, const clap_event_header* e)
    {
        auto& list = *static_cast<std::vector<CollectedEvent>*> (l->ctx);

        if (e->type == CLAP_EVENT_PARAM_VALUE)
        {
            const auto& v = reinterpret_cast<const clap_event_param_value&> (*e);
            list.push_back ({ e->type, v.param_id, v.value });
        }
        else
        {
            list.push_back ({ e->type, reinterpret_cast<const clap_event_param_gesture&> (*e).param_id, 0.0 });
        }

        return true;
    } };

    auto* params = static_cast<const clap_plugin_params*> (plugin->get_extension (plugin, CLAP_EXT_PARAMS));
    params->flush (plugin, nullptr, &out);
    return events;
}

const clap_plugin_descriptor& descriptor()
{
    static const clap_plugin_descriptor d { CLAP_VERSION, "com.gravelhorn.jx.adaptertest", "Adapter Test", "", "", "", "", "0.6.0", "", nullptr };
    return d;
}

juce::RangedAudioParameter& parameterOf (clap::ClapAdapter& adapter, const char* id)
{
    for (auto* p : adapter.getProcessor().getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ranged->getParameterID() == id)
            return *ranged;

    throw std::runtime_error ("no such parameter");
}

TEST (ClapAdapter, EditorGesturesReachTheHostInOrder)
{
    RecordingHost host (false);
    auto* adapter = new clap::ClapAdapter (&host.host, &descriptor());
    const auto* plugin = adapter->plugin();
    ASSERT_TRUE (plugin->init (plugin));

    auto& output = parameterOf (*adapter, "output");
    output.beginChangeGesture();
    output.setValueNotifyingHost (output.convertTo0to1 (-6.0f));
    output.endChangeGesture();

    EXPECT_GE (host.flushRequests, 1);
    const auto events = flushEvents (plugin);
    const auto id = clap::parameterIdFor ("output");

    ASSERT_EQ (events.size(), 3u);
    EXPECT_EQ (events[0].type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ (events[1].type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_NEAR (events[1].value, -6.0, 1e-4);
    EXPECT_EQ (events[2].type, CLAP_EVENT_PARAM_GESTURE_END);

    for (auto& e : events)
        EXPECT_EQ (e.id, id);

    EXPECT_TRUE (flushEvents (plugin).empty());
    plugin->destroy (plugin);
}

TEST (ClapAdapter, LatencyChangeWhileActiveAsksForARestart)
{
    RecordingHost host (false);
    auto* adapter = new clap::ClapAdapter (&host.host, &descriptor());
    const auto* plugin = adapter->plugin();
    ASSERT_TRUE (plugin->init (plugin));
    ASSERT_TRUE (plugin->activate (plugin, 48000.0, 1, 128));
    EXPECT_EQ (host.latencyChanges, 1);   // 0 -> 16 during activation

    adapter->getProcessor().setLatencySamples (40);
    EXPECT_GE (host.callbacks, 1);
    plugin->on_main_thread (plugin);
    EXPECT_EQ (host.restarts, 1);
    EXPECT_EQ (host.latencyChanges, 1);   // not while active

    // The host restarts us; the unit's own latency is back at 16 after prepareToPlay.
    plugin->deactivate (plugin);
    ASSERT_TRUE (plugin->activate (plugin, 48000.0, 1, 128));
    plugin->on_main_thread (plugin);
    EXPECT_EQ (host.restarts, 1);

    // Changing while inactive is announced straight away.
    plugin->deactivate (plugin);
    adapter->getProcessor().setLatencySamples (24);
    plugin->on_main_thread (plugin);
    EXPECT_EQ (host.latencyChanges, 2);
    plugin->destroy (plugin);
}

TEST (ClapAdapter, HostMainThreadBecomesTheMessageThreadWhileAttached)
{
    RecordingHost host (true);
    auto* adapter = new clap::ClapAdapter (&host.host, &descriptor());
    const auto* plugin = adapter->plugin();
    ASSERT_TRUE (plugin->init (plugin));

    EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
    EXPECT_FALSE (host.fdList.empty());     // at least the message queue
    ASSERT_EQ (host.timerIds.size(), 1u);

    // A message posted now runs when the host reports its fd ready (or the drain timer fires).
    std::atomic<bool> ran { false };
    juce::MessageManager::callAsync ([&ran] { ran = true; });

    auto* fdSupport = static_cast<const clap_plugin_posix_fd_support*> (plugin->get_extension (plugin, CLAP_EXT_POSIX_FD_SUPPORT));
    for (auto fd : host.fdList)
        fdSupport->on_fd (plugin, fd, CLAP_POSIX_FD_READ);

    auto* timerSupport = static_cast<const clap_plugin_timer_support*> (plugin->get_extension (plugin, CLAP_EXT_TIMER_SUPPORT));
    timerSupport->on_timer (plugin, host.timerIds.front());
    EXPECT_TRUE (ran.load());

    plugin->destroy (plugin);
    EXPECT_TRUE (host.fdList.empty());
    EXPECT_TRUE (host.timerIds.empty());
}

TEST (ClapAdapter, WithoutLoopServicesAPrivateThreadServesMessages)
{
    RecordingHost host (false);
    auto* adapter = new clap::ClapAdapter (&host.host, &descriptor());
    const auto* plugin = adapter->plugin();
    ASSERT_TRUE (plugin->init (plugin));

    EXPECT_FALSE (juce::MessageManager::getInstance()->isThisTheMessageThread());
    juce::WaitableEvent ran;
    juce::MessageManager::callAsync ([&ran] { ran.signal(); });
    EXPECT_TRUE (ran.wait (5000));
    plugin->destroy (plugin);
}
} // namespace
} // namespace jx::test
