// The C tables a CLAP host calls: the plug-in struct and each extension, forwarding to ClapAdapter.

#include "ClapAdapter.h"
#include "ClapEditorHost.h"
#include "ClapMessageThreadCall.h"

#include <cstring>

namespace jx::clap
{
namespace
{
ClapAdapter& self (const clap_plugin* plugin) { return *ClapAdapter::from (plugin); }

// Only the first argument may be null; it comes from the host, while the second is one of the CLAP
// constants.
bool equals (const char* a, const char* b) { return a != nullptr && std::strcmp (a, b) == 0; }

//==============================================================================
constexpr clap_plugin_audio_ports audioPorts {
    [] (const clap_plugin*, bool) -> uint32_t { return 1; },
    [] (const clap_plugin* p, uint32_t index, bool isInput, clap_audio_port_info* info) -> bool
    {
        // Each side has exactly one port, so index 0 is the only valid one.
        if (index != 0 || info == nullptr)
            return false;

        auto& adapter = self (p);
        *info = {};
        info->id = 0;
        copyText (adapter.busName (isInput), info->name, sizeof (info->name));
        info->flags = CLAP_AUDIO_PORT_IS_MAIN;
        info->channel_count = (uint32_t) adapter.channelCount();
        info->port_type = adapter.channelCount() == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
        // This names the port on the opposite side by its id. Both ports have id 0, so they pair
        // with each other and the host may use one buffer for input and output.
        info->in_place_pair = 0;
        return true;
    }
};

// Configurations by id: 0 stereo, 1 mono; only those the processor accepts are listed.
constexpr int configChannels[] { 2, 1 };

// Turns a list index into a configuration id, or -1 past the end. The counter advances only for
// accepted configurations: if the processor takes mono but not stereo, index 0 skips id 0 and
// gives id 1, and index 1 gives -1.
int configAt (ClapAdapter& adapter, uint32_t index)
{
    uint32_t seen = 0;

    for (int id = 0; id < 2; ++id)
        if (adapter.canUseChannelCount (configChannels[id]) && seen++ == index)
            return id;

    return -1;
}

constexpr clap_plugin_audio_ports_config audioPortsConfig {
    [] (const clap_plugin* p) -> uint32_t
    {
        auto& adapter = self (p);
        // Adds two bools, giving 0 to 2. It must use the same test as configAt(), or the host
        // would be told of entries that cannot be fetched.
        return (uint32_t) (adapter.canUseChannelCount (2) + adapter.canUseChannelCount (1));
    },
    [] (const clap_plugin* p, uint32_t index, clap_audio_ports_config* config) -> bool
    {
        const auto id = configAt (self (p), index);

        if (id < 0 || config == nullptr)
            return false;

        const auto n = (uint32_t) configChannels[id];
        *config = {};
        // The host selects by this id, not by the index. The two differ when stereo is refused, as
        // mono then sits at index 0 with id 1.
        config->id = (clap_id) id;
        copyText (n == 1 ? "Mono" : "Stereo", config->name, sizeof (config->name));
        config->input_port_count = 1;
        config->output_port_count = 1;
        config->has_main_input = true;
        config->main_input_channel_count = n;
        config->main_input_port_type = n == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
        config->has_main_output = true;
        config->main_output_channel_count = n;
        config->main_output_port_type = config->main_input_port_type;
        return true;
    },
    [] (const clap_plugin* p, clap_id id) -> bool
    {
        // clap_id is unsigned, so this one comparison keeps the array access in range.
        return id < 2 && self (p).selectChannelCount (configChannels[id]);
    }
};

// Requests name port 0 of either side; the side not named keeps the current count.
int requestedChannels (ClapAdapter& adapter, const clap_audio_port_configuration_request* requests, uint32_t count)
{
    // Starting from the current count lets a request name one side only. From stereo, a lone
    // request for mono input gives 1 against 2 and is refused; mono for both sides gives 1 if the
    // processor accepts it.
    int input = adapter.channelCount(), output = adapter.channelCount();

    for (uint32_t i = 0; i < count; ++i)
    {
        const auto& r = requests[i];

        if (r.port_index != 0 || (r.channel_count != 1 && r.channel_count != 2))
            return -1;

        (r.is_input ? input : output) = (int) r.channel_count;
    }

    // Input and output must agree, since the adapter keeps a single channel count. If a side is
    // named twice, the later request counts.
    return input == output && adapter.canUseChannelCount (input) ? input : -1;
}

constexpr clap_plugin_configurable_audio_ports configurableAudioPorts {
    [] (const clap_plugin* p, const clap_audio_port_configuration_request* requests, uint32_t count) -> bool
    {
        // The query and the apply function below both decide through requestedChannels(), so they
        // give the same verdict. A null list is valid when it is empty; the current count is then
        // what gets tested.
        return (requests != nullptr || count == 0) && requestedChannels (self (p), requests, count) > 0;
    },
    [] (const clap_plugin* p, const clap_audio_port_configuration_request* requests, uint32_t count) -> bool
    {
        if (requests == nullptr && count > 0)
            return false;

        const auto n = requestedChannels (self (p), requests, count);
        // A request for the count already in use succeeds without selecting it again.
        return n > 0 && (n == self (p).channelCount() || self (p).selectChannelCount (n));
    }
};

//==============================================================================
constexpr clap_plugin_params params {
    [] (const clap_plugin* p) -> uint32_t { return self (p).parameters().size(); },
    [] (const clap_plugin* p, uint32_t index, clap_param_info* info) -> bool
    {
        return info != nullptr && self (p).parameters().fillInfo (index, *info);
    },
    [] (const clap_plugin* p, clap_id id, double* value) -> bool
    {
        const auto* entry = self (p).parameters().find (id);

        if (entry == nullptr || value == nullptr)
            return false;

        *value = ClapParameters::currentPlainValue (*entry);
        return true;
    },
    [] (const clap_plugin* p, clap_id id, double value, char* buffer, uint32_t capacity) -> bool
    {
        const auto* entry = self (p).parameters().find (id);

        // With a capacity of 0 there is no room even for the terminator, so nothing is written.
        if (entry == nullptr || buffer == nullptr || capacity == 0)
            return false;

        copyText (ClapParameters::toText (*entry, value), buffer, capacity);
        return true;
    },
    [] (const clap_plugin* p, clap_id id, const char* text, double* value) -> bool
    {
        const auto* entry = self (p).parameters().find (id);

        if (entry == nullptr || text == nullptr || value == nullptr)
            return false;

        const auto parsed = ClapParameters::fromText (*entry, juce::String::fromUTF8 (text));

        // Text that does not parse is reported as a failure and leaves the host's value untouched.
        if (! parsed.has_value())
            return false;

        *value = *parsed;
        return true;
    },
    [] (const clap_plugin* p, const clap_input_events* in, const clap_output_events* out)
    {
        self (p).flush (in, out);
    }
};

//==============================================================================
constexpr clap_plugin_state state {
    [] (const clap_plugin* p, const clap_ostream* stream) -> bool
    {
        return stream != nullptr && self (p).saveState (*stream);
    },
    [] (const clap_plugin* p, const clap_istream* stream) -> bool
    {
        return stream != nullptr && self (p).loadState (*stream);
    }
};

constexpr clap_plugin_latency latency {
    [] (const clap_plugin* p) -> uint32_t { return self (p).latency(); }
};

constexpr clap_plugin_tail tail {
    [] (const clap_plugin* p) -> uint32_t { return self (p).tail(); }
};

constexpr clap_plugin_track_info trackInfo {
    [] (const clap_plugin* p) { self (p).trackInfoChanged(); }
};

// Timer and descriptor callbacks are where the host lends its event loop to the framework. Both go
// to a ClapMessageLoop that the instances share, rather than to one of the instance's own.
constexpr clap_plugin_timer_support timerSupport {
    [] (const clap_plugin* p, clap_id timerId) { self (p).onTimer (timerId); }
};

// The readiness flags are dropped; the message loop is given the descriptor alone.
constexpr clap_plugin_posix_fd_support fdSupport {
    [] (const clap_plugin* p, int fd, uint32_t) { self (p).onFd (fd); }
};

//==============================================================================
bool isX11 (const char* api, bool isFloating) { return equals (api, CLAP_WINDOW_API_X11) && ! isFloating; }

// Null while no editor is open, so each caller below has to check the result before using it.
ClapEditorHost* editorOf (const clap_plugin* p) { return self (p).editorHost(); }

// The functions are matched to the struct's members by position. Several have the same signature,
// such as the support query and create, or show and hide, so swapping them would still compile and
// fail only at run time.
constexpr clap_plugin_gui gui {
    [] (const clap_plugin* p, const char* api, bool isFloating) -> bool
    {
        return isX11 (api, isFloating) && self (p).hasEditor();
    },
    [] (const clap_plugin*, const char** api, bool* isFloating) -> bool
    {
        if (api == nullptr || isFloating == nullptr)
            return false;

        *api = CLAP_WINDOW_API_X11;
        *isFloating = false;
        return true;
    },
    [] (const clap_plugin* p, const char* api, bool isFloating) -> bool
    {
        // Repeats the conditions of the support query, so a host that skipped that query cannot
        // open an editor for another window system or a floating one.
        return isX11 (api, isFloating) && self (p).hasEditor() && self (p).createEditor();
    },
    [] (const clap_plugin* p) { self (p).destroyEditor(); },
    // The framework follows the X11 display's scale itself.
    [] (const clap_plugin*, double) -> bool { return false; },
    [] (const clap_plugin* p, uint32_t* width, uint32_t* height) -> bool
    {
        auto* e = editorOf (p);

        if (e == nullptr || width == nullptr || height == nullptr)
            return false;

        // The lambda writes through the host's pointers and captures local variables by reference,
        // so it must have finished before this function returns.
        runOnMessageThread ([&] { e->getPhysicalSize (*width, *height); });
        return true;
    },
    [] (const clap_plugin* p) -> bool
    {
        auto* e = editorOf (p);
        return e != nullptr && e->isResizable();
    },
    [] (const clap_plugin* p, clap_gui_resize_hints* hints) -> bool
    {
        auto* e = editorOf (p);

        if (e == nullptr || hints == nullptr || ! e->isResizable())
            return false;

        *hints = {};
        hints->can_resize_horizontally = true;
        hints->can_resize_vertically = true;
        // Both directions are free and no ratio is promised. Limits set by the editor's
        // constrainer reach the host through the size adjustment below.
        hints->preserve_aspect_ratio = false;
        return true;
    },
    [] (const clap_plugin* p, uint32_t* width, uint32_t* height) -> bool
    {
        auto* e = editorOf (p);

        if (e == nullptr || width == nullptr || height == nullptr || ! e->isResizable())
            return false;

        // Width and height go both ways: they bring in the size the host proposes and are
        // overwritten with the one the constrainer permits.
        runOnMessageThread ([&] { e->adjustPhysicalSize (*width, *height); });
        return true;
    },
    [] (const clap_plugin* p, uint32_t width, uint32_t height) -> bool
    {
        auto* e = editorOf (p);

        if (e == nullptr)
            return false;

        // Applies the size as given, without consulting the constrainer; that happens in the
        // adjustment above. The result of setPhysicalSize() is what the host gets.
        return callOnMessageThread ([&] { return e->setPhysicalSize (width, height); });
    },
    [] (const clap_plugin* p, const clap_window* window) -> bool
    {
        auto* e = editorOf (p);

        // A window that names no API is taken as X11, the only one this table supports. The check
        // comes first because the x11 member has meaning only for that API.
        if (e == nullptr || window == nullptr || (window->api != nullptr && ! equals (window->api, CLAP_WINDOW_API_X11)))
            return false;

        // Also false when the window id is 0, which attachToParent() refuses.
        return callOnMessageThread ([&] { return e->attachToParent (window->x11); });
    },
    [] (const clap_plugin*, const clap_window*) -> bool { return false; },
    [] (const clap_plugin*, const char*) {},
    [] (const clap_plugin* p) -> bool
    {
        auto* e = editorOf (p);

        if (e == nullptr)
            return false;

        runOnMessageThread ([e] { e->setVisible (true); });
        return true;
    },
    [] (const clap_plugin* p) -> bool
    {
        auto* e = editorOf (p);

        if (e == nullptr)
            return false;

        // Hiding leaves the editor and its window in place, so a later show needs no new create;
        // destroyEditor() is what ends them.
        runOnMessageThread ([e] { e->setVisible (false); });
        return true;
    }
};

//==============================================================================
const void* extensionFor (const clap_plugin* p, const char* id)
{
    // The tables are constants shared by all instances, so the returned pointers stay valid while
    // the module is loaded. What belongs to an instance is found through the plug-in pointer
    // passed to each function.
    if (equals (id, CLAP_EXT_AUDIO_PORTS))                   return &audioPorts;
    if (equals (id, CLAP_EXT_AUDIO_PORTS_CONFIG))            return &audioPortsConfig;
    // A host may know this extension by either of two ids; both lead to the same table.
    if (equals (id, CLAP_EXT_CONFIGURABLE_AUDIO_PORTS)
        || equals (id, CLAP_EXT_CONFIGURABLE_AUDIO_PORTS_COMPAT)) return &configurableAudioPorts;
    if (equals (id, CLAP_EXT_PARAMS))                        return &params;
    if (equals (id, CLAP_EXT_STATE))                         return &state;
    if (equals (id, CLAP_EXT_LATENCY))                       return &latency;
    if (equals (id, CLAP_EXT_TAIL))                          return &tail;
    if (equals (id, CLAP_EXT_TRACK_INFO) || equals (id, CLAP_EXT_TRACK_INFO_PLAIN)
        || equals (id, CLAP_EXT_TRACK_INFO_COMPAT))          return &trackInfo;
    if (equals (id, CLAP_EXT_TIMER_SUPPORT))                 return &timerSupport;
    if (equals (id, CLAP_EXT_POSIX_FD_SUPPORT))              return &fdSupport;
    // A processor without an editor gets no GUI extension at all, so the host sees a plug-in
    // without a window.
    if (equals (id, CLAP_EXT_GUI) && self (p).hasEditor())   return &gui;
    return nullptr;
}
} // namespace

// Connects the C struct to its adapter. All of these members have to be set before the host
// receives the pointer, since it calls them directly.
void fillClapPluginStruct (clap_plugin& plugin, ClapAdapter& adapter, const clap_plugin_descriptor* descriptor)
{
    plugin.desc = descriptor;
    // This is the struct's link to its adapter, so the adapter must stay at the same address for
    // as long as the host holds the struct.
    plugin.plugin_data = &adapter;
    plugin.init = [] (const clap_plugin* p) -> bool { return self (p).init(); };
    // The struct is a member of the adapter, so this delete ends the memory p points to as well;
    // nothing may touch p afterwards.
    plugin.destroy = [] (const clap_plugin* p) { delete ClapAdapter::from (p); };
    plugin.activate = [] (const clap_plugin* p, double rate, uint32_t minFrames, uint32_t maxFrames) -> bool
    {
        return self (p).activate (rate, minFrames, maxFrames);
    };
    plugin.deactivate = [] (const clap_plugin* p) { self (p).deactivate(); };
    // Starting and stopping need no work here, so starting reports success and stopping does
    // nothing.
    plugin.start_processing = [] (const clap_plugin*) -> bool { return true; };
    plugin.stop_processing = [] (const clap_plugin*) {};
    plugin.reset = [] (const clap_plugin* p) { self (p).reset(); };
    plugin.process = [] (const clap_plugin* p, const clap_process* process) -> clap_process_status
    {
        // A null block is answered with an error, because process() takes a reference.
        return process != nullptr ? self (p).process (*process) : CLAP_PROCESS_ERROR;
    };
    plugin.get_extension = [] (const clap_plugin* p, const char* id) -> const void* { return extensionFor (p, id); };
    plugin.on_main_thread = [] (const clap_plugin* p) { self (p).onMainThread(); };
}
} // namespace jx::clap
