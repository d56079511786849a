// The adapter in-process, with the test unit's processor in reach: what the plug-in tells the
// host on its own (editor gestures, latency changes) and how it drives the message loop.

#include "shell/clap/ClapAdapter.h"
#include "shell/clap/ClapIdentity.h"
#include "shell/clap/ClapMessageThreadCall.h"
#include "shell/editor/FactoryPreset.h"
#include "shell/processor/StateProcessor.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>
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

/** An output event list that keeps what the plug-in sends. */
struct EventSink
{
    std::vector<CollectedEvent> events;

    clap_output_events list { this, [] (const clap_output_events* l, const clap_event_header* e)
    {
        auto& kept = static_cast<EventSink*> (l->ctx)->events;

        if (e->type == CLAP_EVENT_PARAM_VALUE)
            kept.push_back ({ e->type, reinterpret_cast<const clap_event_param_value&> (*e).param_id,
                                reinterpret_cast<const clap_event_param_value&> (*e).value });
        else
            kept.push_back ({ e->type, reinterpret_cast<const clap_event_param_gesture&> (*e).param_id, 0.0 });

        return true;
    } };
};

std::vector<CollectedEvent> flushEvents (const clap_plugin* plugin)
{
    EventSink sink;
    auto* params = static_cast<const clap_plugin_params*> (plugin->get_extension (plugin, CLAP_EXT_PARAMS));
    params->flush (plugin, nullptr, &sink.list);
    return sink.events;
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
    EXPECT_NEAR (events[1].value, 0.375, 1e-6);   // -6 dB of -24..+24, normalised
    EXPECT_EQ (events[2].type, CLAP_EVENT_PARAM_GESTURE_END);

    for (auto& e : events)
        EXPECT_EQ (e.id, id);

    EXPECT_TRUE (flushEvents (plugin).empty());
    plugin->destroy (plugin);
}

// A preset reaches a CLAP host as one whole gesture per changed parameter, also when the host
// lets presets pile up unflushed: a gesture that begins always ends, and none ends unbegun.
TEST (ClapAdapter, PresetGesturesReachTheHostWholeOnePerChangedParameter)
{
    RecordingHost host (false);
    auto* adapter = new clap::ClapAdapter (&host.host, &descriptor());
    const auto* plugin = adapter->plugin();
    ASSERT_TRUE (plugin->init (plugin));

    auto& processor = adapter->getProcessor();
    auto& tree = dynamic_cast<StateProcessor&> (processor).getParameterTree();
    const PresetTable presets { { "Loud", { { "output", 6.0f }, { "input", -3.0f }, { "delta", 1.0f } } },
                                { "Soft", { { "output", -12.0f }, { "mix", 50.0f } } } };
    // The editor applies a preset on the message thread, where the tree's own timer reads it.
    const auto apply = [&] (int preset)
    {
        clap::runOnMessageThread ([&] { applyFactoryPreset (processor, tree, presets, preset, defaultPresetKeepList()); });
    };

    // Each step starts from the state the previous one left, and is flushed before the next.
    struct Step { int preset; std::set<juce::String> changed; };
    const std::vector<Step> steps {
        { 1, { "output", "mix" } },
        { 0, { "output", "input", "delta", "mix" } },
        { 0, {} },
        { 1, { "output", "input", "delta", "mix" } },
    };

    for (const auto& step : steps)
    {
        apply (step.preset);
        const auto events = flushEvents (plugin);

        std::set<clap_id> expectedIds;

        for (const auto& id : step.changed)
            expectedIds.insert (clap::parameterIdFor (id));

        ASSERT_EQ (events.size(), 3 * expectedIds.size()) << "preset " << step.preset;
        std::set<clap_id> seen;

        for (size_t i = 0; i < events.size(); i += 3)
        {
            EXPECT_EQ (events[i].type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
            EXPECT_EQ (events[i + 1].type, CLAP_EVENT_PARAM_VALUE);
            EXPECT_EQ (events[i + 2].type, CLAP_EVENT_PARAM_GESTURE_END);
            EXPECT_EQ (events[i + 1].id, events[i].id);
            EXPECT_EQ (events[i + 2].id, events[i].id);
            seen.insert (events[i].id);
        }

        EXPECT_EQ (seen, expectedIds);
    }

    // Far more presets than the queue holds, then one flush; a lone value change first, so the
    // queue does not fill on a gesture boundary.
    auto& output = parameterOf (*adapter, "output");
    output.setValueNotifyingHost (output.convertTo0to1 (-1.0f));

    for (int i = 0; i < 400; ++i)
        apply (i % 2);

    const auto piledUp = flushEvents (plugin);
    EXPECT_GT (piledUp.size(), 100u);
    std::map<clap_id, bool> open;

    for (const auto& e : piledUp)
    {
        if (e.type == CLAP_EVENT_PARAM_GESTURE_BEGIN)
        {
            EXPECT_FALSE (std::exchange (open[e.id], true)) << "gesture begun twice";
        }
        else if (e.type == CLAP_EVENT_PARAM_GESTURE_END)
        {
            EXPECT_TRUE (std::exchange (open[e.id], false)) << "gesture ended unbegun";
        }
    }

    for (const auto& [id, isOpen] : open)
        EXPECT_FALSE (isOpen) << id;

    // With room again, the next preset arrives whole.
    apply (0);
    EXPECT_EQ (flushEvents (plugin).size(), 3u * 4u);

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

    // While inactive nothing is announced (CLAP takes it only during activation) and nothing
    // restarts; the next activation reports whatever the latency is then (16 again here).
    plugin->deactivate (plugin);
    adapter->getProcessor().setLatencySamples (24);
    plugin->on_main_thread (plugin);
    EXPECT_EQ (host.latencyChanges, 1);
    EXPECT_EQ (host.restarts, 1);
    ASSERT_TRUE (plugin->activate (plugin, 48000.0, 1, 128));
    EXPECT_EQ (host.latencyChanges, 1);
    plugin->deactivate (plugin);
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

//==============================================================================
void applyHostValue (const clap_plugin* plugin, clap_id id, double value)
{
    clap_event_param_value e {};
    e.header = { sizeof (e), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
    e.param_id = id;
    e.note_id = -1;
    e.port_index = e.channel = e.key = -1;
    e.value = value;

    clap_input_events in { &e,
                           [] (const clap_input_events*) -> uint32_t { return 1; },
                           [] (const clap_input_events* l, uint32_t) { return &static_cast<const clap_event_param_value*> (l->ctx)->header; } };
    static_cast<const clap_plugin_params*> (plugin->get_extension (plugin, CLAP_EXT_PARAMS))->flush (plugin, &in, nullptr);
}

// A host without fd and timer services whose main thread is none of ours: while it creates,
// automates, saves and destroys instances, the parameter trees' timers keep running on the
// private message thread. Each round's last instance stops that thread and the framework, and
// the next round (on a new host thread) starts them again.
TEST (ClapAdapter, HostThreadWithoutLoopServicesCreatesAndDestroysWhileTimersRun)
{
    for (int round = 0; round < 3; ++round)
    {
        std::thread hostThread ([]
        {
            RecordingHost host (false);
            std::vector<const clap_plugin*> plugins;

            for (int i = 0; i < 2; ++i)
            {
                const auto* plugin = (new clap::ClapAdapter (&host.host, &descriptor()))->plugin();
                ASSERT_TRUE (plugin->init (plugin));
                plugins.push_back (plugin);
            }

            ASSERT_FALSE (juce::MessageManager::getInstance()->isThisTheMessageThread());

            // Host automation and editor-style changes for the trees' timers to flush.
            const auto gain = clap::parameterIdFor ("output");

            for (int step = 0; step < 40; ++step)
            {
                for (auto* plugin : plugins)
                {
                    applyHostValue (plugin, gain, (double) (step % 24) / 24.0);
                    auto& drift = parameterOf (*clap::ClapAdapter::from (plugin), "pair");
                    drift.setValueNotifyingHost ((float) (step % 10) / 10.0f);
                }

                juce::Thread::sleep (5);
            }

            std::vector<char> saved;
            clap_ostream out { &saved, [] (const clap_ostream* s, const void* data, uint64_t size) -> int64_t
            {
                auto& bytes = *static_cast<std::vector<char>*> (s->ctx);
                bytes.insert (bytes.end(), static_cast<const char*> (data), static_cast<const char*> (data) + size);
                return (int64_t) size;
            } };
            auto* state = static_cast<const clap_plugin_state*> (plugins[0]->get_extension (plugins[0], CLAP_EXT_STATE));
            EXPECT_TRUE (state->save (plugins[0], &out));
            EXPECT_FALSE (saved.empty());

            // The host goes quiet; the timers keep rescheduling themselves on the message thread.
            juce::Thread::sleep (300);

            // Whatever the message thread is doing for them, both go now.
            for (auto* plugin : plugins)
                plugin->destroy (plugin);
        });

        hostThread.join();
    }
}

// The factory may be called from several host threads at once; every instance still comes up
// and goes cleanly, including the last one of a round taking the framework down.
TEST (ClapAdapter, InstancesComeAndGoOnSeveralHostThreadsAtOnce)
{
    for (int round = 0; round < 3; ++round)
    {
        std::vector<std::thread> hostThreads;
        std::atomic<int> initialised { 0 };

        for (int t = 0; t < 6; ++t)
        {
            hostThreads.emplace_back ([&initialised]
            {
                RecordingHost host (false);

                for (int i = 0; i < 3; ++i)
                {
                    const auto* plugin = (new clap::ClapAdapter (&host.host, &descriptor()))->plugin();

                    if (plugin->init (plugin))
                        ++initialised;

                    plugin->destroy (plugin);
                }
            });
        }

        for (auto& thread : hostThreads)
            thread.join();

        EXPECT_EQ (initialised.load(), 18);
    }
}

TEST (ClapAdapter, MessageThreadCallsCarryResultsAndErrorsBack)
{
    RecordingHost host (false);
    const auto* plugin = (new clap::ClapAdapter (&host.host, &descriptor()))->plugin();
    ASSERT_TRUE (plugin->init (plugin));
    ASSERT_FALSE (juce::MessageManager::getInstance()->isThisTheMessageThread());

    EXPECT_TRUE (clap::callOnMessageThread ([] { return juce::MessageManager::getInstance()->isThisTheMessageThread(); }));
    EXPECT_THROW (clap::runOnMessageThread ([] { throw std::runtime_error ("refused"); }), std::runtime_error);

    // Called from the message thread itself, the work runs in place instead of waiting on itself.
    EXPECT_TRUE (clap::callOnMessageThread ([]
    {
        return clap::callOnMessageThread ([] { return juce::MessageManager::getInstance()->isThisTheMessageThread(); });
    }));

    plugin->destroy (plugin);
}

// A message thread stuck inside our code (an editor call, say) is waited for, never run
// alongside: the work could destroy what it is still using. Nothing runs twice.
TEST (ClapAdapter, AMessageThreadBusyInOurCodeIsWaitedForAndNothingRunsTwice)
{
    for (const bool hostDrivesTheLoop : { false, true })
    {
        SCOPED_TRACE (hostDrivesTheLoop ? "host's main thread" : "private message thread");
        RecordingHost host (hostDrivesTheLoop);
        const auto* plugin = (new clap::ClapAdapter (&host.host, &descriptor()))->plugin();
        ASSERT_TRUE (plugin->init (plugin));

        juce::WaitableEvent stuck (true), release;
        std::atomic<bool> inside { false }, ranAlongside { false };
        std::atomic<int> runs { 0 };
        juce::MessageManager::callAsync ([&] { inside = true; stuck.signal(); release.wait (-1); inside = false; });

        std::thread caller ([&]
        {
            stuck.wait (-1);
            clap::runOnMessageThread ([&] { ranAlongside = inside.load(); ++runs; });
        });
        std::thread releaser ([&] { stuck.wait (-1); juce::Thread::sleep (6500); release.signal(); }); // past the pick-up time

        if (hostDrivesTheLoop)
        {
            auto* fds = static_cast<const clap_plugin_posix_fd_support*> (plugin->get_extension (plugin, CLAP_EXT_POSIX_FD_SUPPORT));
            for (auto fd : host.fdList)
                fds->on_fd (plugin, fd, CLAP_POSIX_FD_READ);   // runs the stuck message on this thread
        }

        caller.join();
        releaser.join();
        EXPECT_EQ (runs.load(), 1);
        EXPECT_FALSE (ranAlongside.load());

        clap::runOnMessageThread ([] {});   // queued behind the stale call, if any
        EXPECT_EQ (runs.load(), 1);
        plugin->destroy (plugin);
    }
}

// The deadlock the fallback is for: the host's main thread, our message thread, waits in the
// host's own code for the very thread that asks us for the message thread.
TEST (ClapAdapter, AHostMainThreadWaitingOnTheCallerCostsAWaitNotAHang)
{
    RecordingHost host (true);
    const auto* plugin = (new clap::ClapAdapter (&host.host, &descriptor()))->plugin();
    ASSERT_TRUE (plugin->init (plugin));

    std::atomic<int> runs { 0 };
    std::thread caller ([&runs] { clap::runOnMessageThread ([&runs] { ++runs; }); });
    caller.join();
    EXPECT_EQ (runs.load(), 1);

    auto* timers = static_cast<const clap_plugin_timer_support*> (plugin->get_extension (plugin, CLAP_EXT_TIMER_SUPPORT));
    timers->on_timer (plugin, host.timerIds.front());   // the stale call is dropped
    EXPECT_EQ (runs.load(), 1);
    plugin->destroy (plugin);
}

// The host's audio thread automates one parameter and collects our events while editor gestures
// on another arrive from the message thread and the host's main thread reads values and saves.
TEST (ClapAdapter, AudioThreadAutomationMeetsEditorGesturesAndStateSaves)
{
    RecordingHost host (false);
    auto* adapter = new clap::ClapAdapter (&host.host, &descriptor());
    const auto* plugin = adapter->plugin();
    ASSERT_TRUE (plugin->init (plugin));
    ASSERT_TRUE (plugin->activate (plugin, 48000.0, 1, 128));
    ASSERT_TRUE (plugin->start_processing (plugin));

    const auto gain = clap::parameterIdFor ("output");
    const auto pair = clap::parameterIdFor ("pair");
    EventSink sent;   // the audio thread's until it is joined
    std::atomic<bool> gesturesDone { false };

    std::thread audio ([&]
    {
        std::vector<float> left (128, 0.25f), right (128, 0.25f);
        float* channels[] { left.data(), right.data() };
        clap_audio_buffer buffer { channels, nullptr, 2, 0, 0 };
        clap_event_param_value change {};
        change.header = { sizeof (change), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
        change.param_id = gain;
        change.note_id = -1;
        change.port_index = change.channel = change.key = -1;
        clap_input_events in { &change,
                               [] (const clap_input_events*) -> uint32_t { return 1; },
                               [] (const clap_input_events* l, uint32_t) { return &static_cast<const clap_event_param_value*> (l->ctx)->header; } };

        for (int block = 0; ! gesturesDone.load() || block < 50; ++block)
        {
            change.header.time = (uint32_t) (block % 128);
            change.value = (double) (block % 24) / 48.0;   // -24..-1 dB
            clap_process p {};
            p.steady_time = block * 128;
            p.frames_count = 128;
            p.audio_inputs = &buffer;
            p.audio_outputs = &buffer;
            p.audio_inputs_count = p.audio_outputs_count = 1;
            p.in_events = &in;
            p.out_events = &sent.list;
            ASSERT_EQ (plugin->process (plugin, &p), CLAP_PROCESS_CONTINUE);
            juce::Thread::sleep (1);
        }
    });

    constexpr int gestures = 50;
    auto& drift = parameterOf (*adapter, "pair");

    for (int i = 0; i < gestures; ++i)
    {
        juce::MessageManager::callAsync ([&drift, i]
        {
            drift.beginChangeGesture();
            drift.setValueNotifyingHost ((float) (i % 10 + 1) / 20.0f);
            drift.endChangeGesture();
        });

        if (i % 10 == 0)
        {
            clap_ostream discard { nullptr, [] (const clap_ostream*, const void*, uint64_t size) { return (int64_t) size; } };
            auto* state = static_cast<const clap_plugin_state*> (plugin->get_extension (plugin, CLAP_EXT_STATE));
            EXPECT_TRUE (state->save (plugin, &discard));

            double value = 1.0;
            auto* params = static_cast<const clap_plugin_params*> (plugin->get_extension (plugin, CLAP_EXT_PARAMS));
            EXPECT_TRUE (params->get_value (plugin, gain, &value));
            EXPECT_LE (value, 0.5);
        }
    }

    clap::runOnMessageThread ([] {});   // behind every gesture
    gesturesDone = true;
    audio.join();

    plugin->stop_processing (plugin);
    auto events = sent.events;
    const auto rest = flushEvents (plugin);
    events.insert (events.end(), rest.begin(), rest.end());

    // Each gesture arrives whole and in order; the host's own automation is never echoed.
    ASSERT_EQ (events.size(), (size_t) gestures * 3);

    for (size_t i = 0; i < events.size(); ++i)
    {
        static constexpr uint16_t expected[] { CLAP_EVENT_PARAM_GESTURE_BEGIN, CLAP_EVENT_PARAM_VALUE, CLAP_EVENT_PARAM_GESTURE_END };
        EXPECT_EQ (events[i].type, expected[i % 3]) << "event " << i;
        EXPECT_EQ (events[i].id, pair) << "event " << i;
    }

    plugin->deactivate (plugin);
    plugin->destroy (plugin);
}
} // namespace
} // namespace jx::test
