// The CLAP rack must keep running on silent input: units judge a rack dead one second after its
// last block, so a host that let the rack sleep would drop every unit back to unity supply.
#include "ChassisTestSupport.h"
#include "shell/chassis/ChassisSegment.h"
#include "shell/clap/ClapAbi.h"
#include "shell/platform/Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <dlfcn.h>
#include <thread>

using namespace jx::rack;

using namespace jx;

namespace
{
// The host is static because the plug-in keeps using the pointer after creation. It offers no
// extensions and ignores all requests, so the plug-in has only the process calls to live on.
const clap_host* testHost()
{
    static const clap_host host {
        CLAP_VERSION, nullptr, "jx rack test", "Gravelhorn Labs", "", "0.6.0",
        [] (const clap_host*, const char*) -> const void* { return nullptr; },
        [] (const clap_host*) {}, [] (const clap_host*) {}, [] (const clap_host*) {},
    };
    return &host;
}

// An empty input queue and an output queue that accepts and discards every event.
uint32_t noEvents (const clap_input_events*) { return 0; }
const clap_event_header* noEvent (const clap_input_events*, uint32_t) { return nullptr; }
bool dropEvent (const clap_output_events*, const clap_event_header*) { return true; }
} // namespace

TEST (RackClap, KeepsProcessingSilence)
{
    const auto ns = rack::test::uniqueNamespace ("rkc");
    // Set before the module is loaded, so that the rack opens its segment in this test's
    // namespace.
    setenv ("JX_CHASSIS_NAMESPACE", ns.c_str(), 1);

    void* module = dlopen (JX_RACK_CLAP_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (module, nullptr) << dlerror();
    const auto* entry = static_cast<const clap_plugin_entry*> (dlsym (module, "clap_entry"));
    ASSERT_NE (entry, nullptr);
    ASSERT_TRUE (entry->init (JX_RACK_CLAP_PATH));
    const auto* factory = static_cast<const clap_plugin_factory*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
    ASSERT_NE (factory, nullptr);
    const auto* plugin = factory->create_plugin (factory, testHost(), "com.gravelhorn.jx.rack");
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->init (plugin));
    ASSERT_TRUE (plugin->activate (plugin, 48000.0, 1, 512));
    ASSERT_TRUE (plugin->start_processing (plugin));

    ChassisSegment segment;
    // The test only joins the segment, so this fails unless the rack has already created frame 1.
    ASSERT_TRUE (segment.openExisting (1, ns));

    std::vector<float> left (512), right (512);
    float* inputs[] = { left.data(), right.data() };
    std::vector<float> outLeft (512), outRight (512);
    float* outputs[] = { outLeft.data(), outRight.data() };
    const clap_audio_buffer in { inputs, nullptr, 2, 0, 3 };   // both channels flagged constant
    clap_audio_buffer out { outputs, nullptr, 2, 0, 0 };
    const clap_input_events events { nullptr, noEvents, noEvent };
    const clap_output_events sink { nullptr, dropEvent };
    // A steady time of -1 means the host has none, and the null transport means there is no
    // timeline.
    const clap_process block { -1, 512, nullptr, &in, &out, 1, 1, &events, &sink };

    const auto start = std::chrono::steady_clock::now();
    // 1300 ms is longer than the one second after which units give up on a rack, so a heartbeat
    // written only by the first blocks would be too old at the check below.
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds (1300))
    {
        ASSERT_EQ (plugin->process (plugin, &block), CLAP_PROCESS_CONTINUE);
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    EXPECT_LT (platform::tickMilliseconds() - chassis::load (segment.header().hostHeartbeat), kChassisHostAliveMs);
    for (float x : outLeft)
        ASSERT_EQ (x, 0.0f);

    // Teardown mirrors the start-up order, and the module is unloaded last because the calls
    // before it run its code.
    segment.close();
    plugin->stop_processing (plugin);
    plugin->deactivate (plugin);
    plugin->destroy (plugin);
    entry->deinit();
    dlclose (module);
}
