/*
 * Opens a CLAP module with dlopen and drives one plug-in instance through the raw C interface. A
 * RawModule finds the entry and then the factory; a RawHost uses that factory to create and
 * initialise the first plug-in, and each process call wraps the caller's buffers and parameter
 * changes into one block. The CLAP tables carry only a context pointer, which the callbacks that
 * keep state cast back to the owning object. A module must outlive its hosts, because the
 * plug-in's code lives in the loaded library.
 */
#include "ClapTestSupport.h"

#include <dlfcn.h>
#include <unistd.h>

namespace juce::detail
{
// The framework's own single step of its Linux message loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace jx::test
{
juce::File testUnitClap()
{
    return juce::File (JX_TEST_UNIT_CLAP);
}

std::string privateChassisNamespace()
{
    // At most seven digits of the process id are kept, so the name never exceeds twelve
    // characters: process 12345678 gives "clapt2345678".
    return "clapt" + std::to_string ((long) getpid() % 10000000);
}

// Before any instance exists: this process's units must never join another test run's frames.
static const bool chassisNamespaceSet = []
{
    return setenv ("JX_CHASSIS_NAMESPACE", privateChassisNamespace().c_str(), 1) == 0;
}();

RawModule::RawModule (const juce::File& file)
{
    // RTLD_NOW makes an unresolved symbol fail here instead of at its first call; RTLD_LOCAL keeps
    // the module's symbols from resolving those of libraries loaded later.
    handle = dlopen (file.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
        return;

    entry = static_cast<const clap_plugin_entry*> (dlsym (handle, "clap_entry"));

    // A failed init clears entry, so the destructor calls deinit only after an init that
    // succeeded.
    if (entry != nullptr && entry->init (file.getFullPathName().toRawUTF8()))
        factory = static_cast<const clap_plugin_factory*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
    else
        entry = nullptr;
}

RawModule::~RawModule()
{
    // The entry's code is inside the library, so deinit has to run before dlclose unmaps it.
    if (entry != nullptr)
        entry->deinit();

    if (handle != nullptr)
        dlclose (handle);
}

namespace
{
RawHost& hostOf (const clap_host* h) { return *static_cast<RawHost*> (h->host_data); }

struct EventList
{
    std::vector<clap_event_param_value> events;
    // ctx holds this struct's own address, so an EventList must stay where it was built while the
    // plug-in reads from it.
    clap_input_events list { this,
                             [] (const clap_input_events* l) { return (uint32_t) static_cast<EventList*> (l->ctx)->events.size(); },
                             [] (const clap_input_events* l, uint32_t i) -> const clap_event_header*
                             {
                                 auto& queued = static_cast<EventList*> (l->ctx)->events;
                                 return i < queued.size() ? &queued[i].header : nullptr;
                             } };
};

struct Sink
{
    std::vector<clap_event_header>* sent;
    clap_output_events list { this, [] (const clap_output_events* l, const clap_event_header* e)
    {
        // Only the header is copied, so a test can check an event's type and time but not its
        // payload.
        static_cast<Sink*> (l->ctx)->sent->push_back (*e);
        return true;
    } };
};
} // namespace

// The tables are filled before the plug-in is created, since its init may already ask for
// extensions. The plug-in keeps reaching this object through host_data, so a RawHost must not be
// copied or moved.
RawHost::RawHost (const RawModule& module, bool offer) : offerParams (offer)
{
    host.clap_version = CLAP_VERSION;
    host.host_data = this;
    host.name = "raw test host";
    host.vendor = "";
    host.url = "";
    host.version = "1";
    host.get_extension = [] (const clap_host* h, const char* id) -> const void*
    {
        auto& self = hostOf (h);

        if (std::string_view (id) == CLAP_EXT_LATENCY)
            return &self.latency;
        if (std::string_view (id) == CLAP_EXT_PARAMS && self.offerParams)
            return &self.params;
        return nullptr;
    };
    host.request_restart = [] (const clap_host*) {};
    host.request_process = [] (const clap_host*) {};
    host.request_callback = [] (const clap_host*) {};

    latency.changed = [] (const clap_host* h) { ++hostOf (h).latencyChangedCalls; };
    params.rescan = [] (const clap_host* h, uint32_t) { ++hostOf (h).rescans; };
    params.clear = [] (const clap_host*, clap_id, uint32_t) {};
    params.request_flush = [] (const clap_host*) {};

    const auto* descriptor = module.factory->get_plugin_descriptor (module.factory, 0);
    plugin = module.factory->create_plugin (module.factory, &host, descriptor->id);

    // CLAP still requires destroy after a failed init. Tests then see a null plugin.
    if (plugin != nullptr && ! plugin->init (plugin))
    {
        plugin->destroy (plugin);
        plugin = nullptr;
    }
}

RawHost::~RawHost()
{
    if (plugin != nullptr)
        plugin->destroy (plugin);
}

void RawHost::process (std::vector<std::vector<float>>& audio, const std::vector<ParamChange>& changes)
{
    std::vector<float*> pointers;

    for (auto& channel : audio)
        pointers.push_back (channel.data());

    // Both buffers share one array of channel pointers, so the output overwrites the caller's
    // audio.
    clap_audio_buffer in { pointers.data(), nullptr, (uint32_t) pointers.size(), 0, 0 };
    clap_audio_buffer out = in;

    EventList events;

    // Events are queued in the order given and CLAP expects them sorted by time, so callers must
    // list changes that way.
    for (auto& c : changes)
    {
        clap_event_param_value e {};
        e.header = { sizeof (e), c.time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
        e.param_id = c.id;
        // In CLAP, -1 is a wildcard: the change applies to the whole plug-in and not to one note,
        // port, channel or key.
        e.note_id = -1;
        e.port_index = e.channel = e.key = -1;
        e.value = c.value;
        events.events.push_back (e);
    }

    sentEvents.clear();
    Sink sink { &sentEvents };

    clap_process p {};
    p.steady_time = -1;
    // The first channel sets the block length, so the other channels must be at least as long.
    p.frames_count = audio.empty() ? 0 : (uint32_t) audio[0].size();
    p.audio_inputs = &in;
    p.audio_outputs = &out;
    p.audio_inputs_count = 1;
    p.audio_outputs_count = 1;
    p.in_events = &events.list;
    p.out_events = &sink.list;
    plugin->process (plugin, &p);
}

double rawValue (const RawHost& host, clap_id id)
{
    // If get_value leaves the variable untouched, the caller gets -12345, which is harder to
    // mistake for a real setting than zero.
    double value = -12345.0;
    host.extension<clap_plugin_params> (CLAP_EXT_PARAMS)->get_value (host.plugin, id, &value);
    return value;
}

void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    // Sleeps only when the queue is empty, so a backlog is worked off without pauses.
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

clap_id expectedId (const char* parameterId)
{
    // Clearing the top bit keeps the id within 31 bits: a hash of -1 becomes 0x7fffffff.
    return (clap_id) juce::String (parameterId).hashCode() & 0x7fffffffu;
}
} // namespace jx::test
