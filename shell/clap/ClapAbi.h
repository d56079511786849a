/*
 * Declares the function tables and data records that a CLAP host and plug-in exchange. A host
 * obtains the factory from the library's entry, creates a plug-in through it, and then drives that
 * plug-in through the function pointers in clap_plugin. Audio, transport and events travel
 * together in clap_process, while optional features are tables that either side looks up by string
 * id through get_extension. The assertions at the end pin sizes and offsets, so a reordered or
 * retyped field in a checked struct stops the build instead of corrupting data at run time.
 */
#pragma once

// Our declarations of the CLAP 1.2 binary interface: plain C structs whose field order, types and
// identifiers must match what CLAP hosts and plug-ins expect byte for byte. Only the parts the
// family's plug-ins and test host use are declared.

#include <cstddef>
#include <cstdint>

// C linkage does not alter struct layout, but it gives the function pointer types declared here
// the C language linkage that the other side's tables use.
extern "C"
{
//==============================================================================
// Core

using clap_id = uint32_t;
// All bits set, so 0 remains an ordinary id. It stands for "none" where an id is optional, as in
// clap_audio_port_info::in_place_pair.
inline constexpr clap_id CLAP_INVALID_ID = UINT32_MAX;

// These sizes include the terminating null and are part of the binary layout. In clap_param_info,
// name starts at byte 16 and module at 272, so min_value lands at 272 + 1024 = 1296.
inline constexpr uint32_t CLAP_NAME_SIZE = 256;
inline constexpr uint32_t CLAP_PATH_SIZE = 1024;

struct clap_version
{
    uint32_t major;
    uint32_t minor;
    uint32_t revision;
};

using clap_version_t = clap_version;

// The interface version that a descriptor, entry or host struct carries, so the other side can
// check it before relying on the remaining fields.
inline constexpr clap_version_t CLAP_VERSION { 1, 2, 7 };

// Looks at the major number alone: 0.26.0 is refused, while 1.0.0 and 1.2.7 pass, whatever their
// minor and revision.
inline constexpr bool clap_version_is_compatible (clap_version_t v) noexcept { return v.major >= 1; }

struct clap_plugin_descriptor
{
    // Three 32-bit numbers take 12 bytes and 4 bytes of padding follow, then nine pointers, which
    // gives 12 + 4 + 72 = 88 bytes.
    clap_version_t clap_version;
    // The id is what create_plugin receives to choose a plug-in, and hosts store it in projects,
    // so it must stay the same between releases. The strings are borrowed pointers and must
    // outlive the host's use of the descriptor.
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    const char* const* features;   // null-terminated
};

struct clap_host
{
    clap_version_t clap_version;
    // Belongs to the host; the plug-in leaves it alone and passes the whole clap_host back as the
    // first argument of each call.
    void* host_data;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;

    // May be called from the plug-in's init() onwards, not from its creation. It returns null for
    // an extension the host lacks, so the result needs a check before use.
    const void* (*get_extension) (const clap_host* host, const char* extension_id);
    void (*request_restart) (const clap_host* host);
    void (*request_process) (const clap_host* host);
    // Asks the host to call clap_plugin::on_main_thread later. It may be called from any thread,
    // which makes it the way to hand work from the audio thread to the main thread.
    void (*request_callback) (const clap_host* host);
};

//==============================================================================
// Events

inline constexpr uint16_t CLAP_CORE_EVENT_SPACE_ID = 0;

enum : uint32_t
{
    // Marks an event that a user plays or moves right now, as opposed to one read back from a
    // recorded track.
    CLAP_EVENT_IS_LIVE = 1u << 0,
    CLAP_EVENT_DONT_RECORD = 1u << 1,
};

// These numbers apply to events whose space_id is CLAP_CORE_EVENT_SPACE_ID. Another event space
// may use the same numbers for something else, so a reader compares the space before the type.
enum : uint16_t
{
    CLAP_EVENT_NOTE_ON = 0,
    CLAP_EVENT_NOTE_OFF = 1,
    CLAP_EVENT_NOTE_CHOKE = 2,
    // Travels from plug-in to host, to report that a voice has finished sounding and that
    // modulation aimed at it can stop.
    CLAP_EVENT_NOTE_END = 3,
    CLAP_EVENT_NOTE_EXPRESSION = 4,
    CLAP_EVENT_PARAM_VALUE = 5,
    // An offset on top of the parameter's value; the value itself, which is what gets saved, does
    // not move.
    CLAP_EVENT_PARAM_MOD = 6,
    CLAP_EVENT_PARAM_GESTURE_BEGIN = 7,
    CLAP_EVENT_PARAM_GESTURE_END = 8,
    CLAP_EVENT_TRANSPORT = 9,
    CLAP_EVENT_MIDI = 10,
    CLAP_EVENT_MIDI_SYSEX = 11,
    CLAP_EVENT_MIDI2 = 12,
};

// The common start of every event, so a list can hand out header pointers to events of different
// kinds. A reader checks space, type and size before casting to the full struct, and can ignore an
// event it does not know.
struct clap_event_header
{
    uint32_t size;      // whole event, header included
    uint32_t time;      // sample offset within the block
    uint16_t space_id;
    uint16_t type;
    uint32_t flags;
};

struct clap_event_param_value
{
    clap_event_header header;
    clap_id param_id;
    // The pointer the plug-in gave in clap_param_info, returned to spare it a lookup. It may be
    // null, so param_id has to be enough to find the parameter.
    void* cookie;
    // The four target fields narrow the change to certain notes, and -1 in one of them matches
    // everything. They end at byte 42, so 6 bytes of padding put the value at 48.
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    double value;
};

// The same layout as clap_event_param_value with an offset in place of the value, so it too must
// be told apart by header.type.
struct clap_event_param_mod
{
    clap_event_header header;
    clap_id param_id;
    void* cookie;
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    double amount;
};

// Brackets a user's movement of one control: a begin, the value events, then an end. A host
// recording automation relies on the end to know that the control was released.
struct clap_event_param_gesture
{
    clap_event_header header;
    clap_id param_id;
};

using clap_beattime = int64_t;
using clap_sectime = int64_t;
inline constexpr int64_t CLAP_BEATTIME_FACTOR = 1ll << 31;
inline constexpr int64_t CLAP_SECTIME_FACTOR = 1ll << 31;

// The HAS_ bits say which transport fields hold meaningful data. Without CLAP_TRANSPORT_HAS_TEMPO,
// for example, tempo must not be used, whatever number it contains.
enum : uint32_t
{
    CLAP_TRANSPORT_HAS_TEMPO = 1u << 0,
    CLAP_TRANSPORT_HAS_BEATS_TIMELINE = 1u << 1,
    CLAP_TRANSPORT_HAS_SECONDS_TIMELINE = 1u << 2,
    CLAP_TRANSPORT_HAS_TIME_SIGNATURE = 1u << 3,
    CLAP_TRANSPORT_IS_PLAYING = 1u << 4,
    CLAP_TRANSPORT_IS_RECORDING = 1u << 5,
    CLAP_TRANSPORT_IS_LOOP_ACTIVE = 1u << 6,
    CLAP_TRANSPORT_IS_WITHIN_PRE_ROLL = 1u << 7,
};

struct clap_event_transport
{
    clap_event_header header;
    uint32_t flags;
    clap_beattime song_pos_beats;
    clap_sectime song_pos_seconds;
    double tempo;        // bpm
    // Change of tempo per sample, valid until the next transport event: 120 bpm with an increment
    // of 0.001 reaches 121 bpm after 1000 samples.
    double tempo_inc;    // per sample
    clap_beattime loop_start_beats;
    clap_beattime loop_end_beats;
    clap_sectime loop_start_seconds;
    clap_sectime loop_end_seconds;
    clap_beattime bar_start;
    int32_t bar_number;
    uint16_t tsig_num;
    uint16_t tsig_denom;
};

// A read-only list that the host owns, sorted by event time. Pointers from get belong to the list,
// so they must not be kept after the call that supplied it.
struct clap_input_events
{
    void* ctx;
    uint32_t (*size) (const clap_input_events* list);
    const clap_event_header* (*get) (const clap_input_events* list, uint32_t index);
};

struct clap_output_events
{
    void* ctx;
    // Copies the event, so the caller may build it on the stack. False means that the list did not
    // take it. Events are to be pushed in order of their time.
    bool (*try_push) (const clap_output_events* list, const clap_event_header* event);
};

//==============================================================================
// Processing

struct clap_audio_buffer
{
    float** data32;
    double** data64;
    uint32_t channel_count;
    uint32_t latency;
    // One bit per channel: binary 10 says that channel 1 holds a single value throughout the
    // block. It is a hint only, so the samples must be written even then, and 0 makes no claim.
    uint64_t constant_mask;
};

using clap_process_status = int32_t;
// Tells the host whether it may stop calling process. After CLAP_PROCESS_SLEEP it can pause until
// an event or new input arrives; after CLAP_PROCESS_ERROR it has to discard the output.
enum : int32_t
{
    CLAP_PROCESS_ERROR = 0,
    CLAP_PROCESS_CONTINUE = 1,
    CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
    CLAP_PROCESS_TAIL = 3,
    CLAP_PROCESS_SLEEP = 4,
};

struct clap_process
{
    int64_t steady_time;   // -1 when unknown
    uint32_t frames_count;
    const clap_event_transport* transport;   // null for free-running hosts
    // Input and output buffers may be the same memory, so code that writes an output channel
    // before reading every input it needs can destroy its own source.
    const clap_audio_buffer* audio_inputs;
    clap_audio_buffer* audio_outputs;
    uint32_t audio_inputs_count;
    uint32_t audio_outputs_count;
    const clap_input_events* in_events;
    const clap_output_events* out_events;
};

//==============================================================================
// Plug-in, entry and factory

struct clap_plugin
{
    const clap_plugin_descriptor* desc;
    // Free for the plug-in's use: it holds the object behind the table, which is how a plain C
    // callback finds its instance again.
    void* plugin_data;

    // The host's order is init, activate, start_processing, any number of process calls,
    // stop_processing, deactivate and destroy. After a false from init, destroy is the call that
    // remains.
    bool (*init) (const clap_plugin* plugin);
    void (*destroy) (const clap_plugin* plugin);
    // The frame counts bound the size of later process calls, so memory for the largest block can
    // be allocated here and not on the audio thread.
    bool (*activate) (const clap_plugin* plugin, double sample_rate, uint32_t min_frames_count, uint32_t max_frames_count);
    void (*deactivate) (const clap_plugin* plugin);
    bool (*start_processing) (const clap_plugin* plugin);
    void (*stop_processing) (const clap_plugin* plugin);
    void (*reset) (const clap_plugin* plugin);
    clap_process_status (*process) (const clap_plugin* plugin, const clap_process* process);
    const void* (*get_extension) (const clap_plugin* plugin, const char* id);
    void (*on_main_thread) (const clap_plugin* plugin);
};

// The table a plug-in library exports. Its init runs before get_factory is used, and deinit comes
// last, once the plug-ins made through the factory are gone.
struct clap_plugin_entry
{
    clap_version_t clap_version;
    bool (*init) (const char* plugin_path);
    void (*deinit)();
    const void* (*get_factory) (const char* factory_id);
};

inline constexpr const char* CLAP_PLUGIN_FACTORY_ID = "clap.plugin-factory";

struct clap_plugin_factory
{
    uint32_t (*get_plugin_count) (const clap_plugin_factory* factory);
    const clap_plugin_descriptor* (*get_plugin_descriptor) (const clap_plugin_factory* factory, uint32_t index);
    // Returns an instance on which init has not been called yet, or null when the id is unknown.
    // Until that init, the plug-in must not call back into the host.
    const clap_plugin* (*create_plugin) (const clap_plugin_factory* factory, const clap_host* host, const char* plugin_id);
};

//==============================================================================
// Audio ports

inline constexpr const char* CLAP_EXT_AUDIO_PORTS = "clap.audio-ports";
// Port types are compared by content, not by address, since host and plug-in each have their own
// copy of the string.
inline constexpr const char* CLAP_PORT_MONO = "mono";
inline constexpr const char* CLAP_PORT_STEREO = "stereo";

enum : uint32_t
{
    CLAP_AUDIO_PORT_IS_MAIN = 1u << 0,
    CLAP_AUDIO_PORT_SUPPORTS_64BITS = 1u << 1,
    CLAP_AUDIO_PORT_PREFERS_64BITS = 1u << 2,
    CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 1u << 3,
};

struct clap_audio_port_info
{
    clap_id id;
    char name[CLAP_NAME_SIZE];
    uint32_t flags;
    uint32_t channel_count;
    const char* port_type;
    // Id of the port in the other direction that may share this port's buffer, or CLAP_INVALID_ID
    // when the host must keep them apart.
    clap_id in_place_pair;
};

struct clap_plugin_audio_ports
{
    uint32_t (*count) (const clap_plugin* plugin, bool is_input);
    bool (*get) (const clap_plugin* plugin, uint32_t index, bool is_input, clap_audio_port_info* info);
};

// A change of names can be announced while the plug-in is active. The other changes affect the
// buffers that process receives, so they need it deactivated first.
enum : uint32_t
{
    CLAP_AUDIO_PORTS_RESCAN_NAMES = 1u << 0,
    CLAP_AUDIO_PORTS_RESCAN_FLAGS = 1u << 1,
    CLAP_AUDIO_PORTS_RESCAN_CHANNEL_COUNT = 1u << 2,
    CLAP_AUDIO_PORTS_RESCAN_PORT_TYPE = 1u << 3,
    CLAP_AUDIO_PORTS_RESCAN_IN_PLACE_PAIR = 1u << 4,
    CLAP_AUDIO_PORTS_RESCAN_LIST = 1u << 5,
};

struct clap_host_audio_ports
{
    bool (*is_rescan_flag_supported) (const clap_host* host, uint32_t flag);
    void (*rescan) (const clap_host* host, uint32_t flags);
};

inline constexpr const char* CLAP_EXT_AUDIO_PORTS_CONFIG = "clap.audio-ports-config";

struct clap_audio_ports_config
{
    clap_id id;
    char name[CLAP_NAME_SIZE];
    uint32_t input_port_count;
    uint32_t output_port_count;
    bool has_main_input;
    uint32_t main_input_channel_count;
    const char* main_input_port_type;
    bool has_main_output;
    uint32_t main_output_channel_count;
    const char* main_output_port_type;
};

// Offers a fixed menu of port layouts, selected by id. Selecting needs a deactivated plug-in,
// because buffers are sized for the current layout.
struct clap_plugin_audio_ports_config
{
    uint32_t (*count) (const clap_plugin* plugin);
    bool (*get) (const clap_plugin* plugin, uint32_t index, clap_audio_ports_config* config);
    bool (*select) (const clap_plugin* plugin, clap_id config_id);
};

inline constexpr const char* CLAP_EXT_CONFIGURABLE_AUDIO_PORTS = "clap.configurable-audio-ports/1";
// The draft id leads to the same function table, so one implementation can answer hosts that ask
// by either name.
inline constexpr const char* CLAP_EXT_CONFIGURABLE_AUDIO_PORTS_COMPAT = "clap.configurable-audio-ports.draft1";

struct clap_audio_port_configuration_request
{
    bool is_input;
    uint32_t port_index;
    uint32_t channel_count;
    const char* port_type;
    // What this points to depends on port_type; mono and stereo need no details.
    const void* port_details;
};

// The requests form one unit: either the whole set applies or nothing changes. The can_apply call
// answers the question without changing the ports, and applying needs a deactivated plug-in.
struct clap_plugin_configurable_audio_ports
{
    bool (*can_apply_configuration) (const clap_plugin* plugin, const clap_audio_port_configuration_request* requests, uint32_t request_count);
    bool (*apply_configuration) (const clap_plugin* plugin, const clap_audio_port_configuration_request* requests, uint32_t request_count);
};

//==============================================================================
// Parameters

inline constexpr const char* CLAP_EXT_PARAMS = "clap.params";

enum : uint32_t
{
    // Values are whole numbers although they travel as double, so a host shows steps and not a
    // continuous range.
    CLAP_PARAM_IS_STEPPED = 1u << 0,
    CLAP_PARAM_IS_PERIODIC = 1u << 1,
    CLAP_PARAM_IS_HIDDEN = 1u << 2,
    CLAP_PARAM_IS_READONLY = 1u << 3,
    CLAP_PARAM_IS_BYPASS = 1u << 4,
    CLAP_PARAM_IS_AUTOMATABLE = 1u << 5,
    CLAP_PARAM_IS_AUTOMATABLE_PER_NOTE_ID = 1u << 6,
    CLAP_PARAM_IS_AUTOMATABLE_PER_KEY = 1u << 7,
    CLAP_PARAM_IS_AUTOMATABLE_PER_CHANNEL = 1u << 8,
    CLAP_PARAM_IS_AUTOMATABLE_PER_PORT = 1u << 9,
    CLAP_PARAM_IS_MODULATABLE = 1u << 10,
    CLAP_PARAM_IS_MODULATABLE_PER_NOTE_ID = 1u << 11,
    CLAP_PARAM_IS_MODULATABLE_PER_KEY = 1u << 12,
    CLAP_PARAM_IS_MODULATABLE_PER_CHANNEL = 1u << 13,
    CLAP_PARAM_IS_MODULATABLE_PER_PORT = 1u << 14,
    CLAP_PARAM_REQUIRES_PROCESS = 1u << 15,
    // Refines CLAP_PARAM_IS_STEPPED and goes together with it: the steps are named choices, whose
    // text comes from value_to_text.
    CLAP_PARAM_IS_ENUM = 1u << 16,
};

struct clap_param_info
{
    // Hosts store automation under this id, so it has to survive releases in which parameters are
    // added or reordered; the index used by get_info does not.
    clap_id id;
    uint32_t flags;
    void* cookie;
    char name[CLAP_NAME_SIZE];
    char module[CLAP_PATH_SIZE];
    double min_value;
    double max_value;
    double default_value;
};

struct clap_plugin_params
{
    uint32_t (*count) (const clap_plugin* plugin);
    bool (*get_info) (const clap_plugin* plugin, uint32_t param_index, clap_param_info* param_info);
    bool (*get_value) (const clap_plugin* plugin, clap_id param_id, double* out_value);
    bool (*value_to_text) (const clap_plugin* plugin, clap_id param_id, double value, char* out_buffer, uint32_t out_buffer_capacity);
    bool (*text_to_value) (const clap_plugin* plugin, clap_id param_id, const char* param_value_text, double* out_value);
    // Exchanges parameter events when no audio is being processed. It never overlaps a process
    // call, so both can share the same event code.
    void (*flush) (const clap_plugin* plugin, const clap_input_events* in, const clap_output_events* out);
};

// VALUES and TEXT make the host read again what it displays. ALL covers changes such as added or
// removed parameters, and is allowed only while the plug-in is deactivated.
enum : uint32_t
{
    CLAP_PARAM_RESCAN_VALUES = 1u << 0,
    CLAP_PARAM_RESCAN_TEXT = 1u << 1,
    CLAP_PARAM_RESCAN_INFO = 1u << 2,
    CLAP_PARAM_RESCAN_ALL = 1u << 3,
};

enum : uint32_t
{
    CLAP_PARAM_CLEAR_ALL = 1u << 0,
    CLAP_PARAM_CLEAR_AUTOMATIONS = 1u << 1,
    CLAP_PARAM_CLEAR_MODULATIONS = 1u << 2,
};

struct clap_host_params
{
    void (*rescan) (const clap_host* host, uint32_t flags);
    void (*clear) (const clap_host* host, clap_id param_id, uint32_t flags);
    // Must not be called on the audio thread. There it is needless, as the running process call
    // already has an output list.
    void (*request_flush) (const clap_host* host);
};

//==============================================================================
// State

inline constexpr const char* CLAP_EXT_STATE = "clap.state";

// A read may return fewer bytes than asked for, so a short count does not mean the end. Readers
// loop until they get 0.
struct clap_istream
{
    void* ctx;
    // bytes read; 0 at the end of the stream, negative on error
    int64_t (*read) (const clap_istream* stream, void* buffer, uint64_t size);
};

struct clap_ostream
{
    void* ctx;
    // bytes written; negative on error
    int64_t (*write) (const clap_ostream* stream, const void* buffer, uint64_t size);
};

struct clap_plugin_state
{
    bool (*save) (const clap_plugin* plugin, const clap_ostream* stream);
    bool (*load) (const clap_plugin* plugin, const clap_istream* stream);
};

struct clap_host_state
{
    // Needed for state that is not a parameter; a parameter change reaches the host as an event
    // and marks the project by itself.
    void (*mark_dirty) (const clap_host* host);
};

//==============================================================================
// Latency

inline constexpr const char* CLAP_EXT_LATENCY = "clap.latency";

struct clap_plugin_latency
{
    uint32_t (*get) (const clap_plugin* plugin);
};

struct clap_host_latency
{
    // Allowed only during activation. An active plug-in whose latency changes asks for a restart
    // and announces the new figure from its next activate.
    void (*changed) (const clap_host* host);
};

//==============================================================================
// Tail

inline constexpr const char* CLAP_EXT_TAIL = "clap.tail";

struct clap_plugin_tail
{
    // In samples; INT32_MAX or more means the tail never ends.
    uint32_t (*get) (const clap_plugin* plugin);
};

struct clap_host_tail
{
    void (*changed) (const clap_host* host);
};

//==============================================================================
// Track info

inline constexpr const char* CLAP_EXT_TRACK_INFO = "clap.track-info/1";
inline constexpr const char* CLAP_EXT_TRACK_INFO_PLAIN = "clap.track-info";
inline constexpr const char* CLAP_EXT_TRACK_INFO_COMPAT = "clap.track-info.draft/1";

// The flags field is 64 bits wide, hence the 1ull constants. The HAS_ bits guard the name, the
// colour and the audio channel fields, which are undefined without them.
enum : uint64_t
{
    CLAP_TRACK_INFO_HAS_TRACK_NAME = 1ull << 0,
    CLAP_TRACK_INFO_HAS_TRACK_COLOR = 1ull << 1,
    CLAP_TRACK_INFO_HAS_AUDIO_CHANNEL = 1ull << 2,
    CLAP_TRACK_INFO_IS_FOR_RETURN_TRACK = 1ull << 3,
    CLAP_TRACK_INFO_IS_FOR_BUS = 1ull << 4,
    CLAP_TRACK_INFO_IS_FOR_MASTER = 1ull << 5,
};

struct clap_color
{
    // Alpha comes first in memory, unlike the red, green, blue, alpha argument order of many
    // colour classes.
    uint8_t alpha;
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};

struct clap_track_info
{
    uint64_t flags;
    char name[CLAP_NAME_SIZE];
    clap_color color;
    int32_t audio_channel_count;
    const char* audio_port_type;
};

struct clap_plugin_track_info
{
    // Carries no data: the plug-in responds by calling the host's get and reading the whole record
    // again.
    void (*changed) (const clap_plugin* plugin);
};

struct clap_host_track_info
{
    bool (*get) (const clap_host* host, clap_track_info* info);
};

//==============================================================================
// GUI

inline constexpr const char* CLAP_EXT_GUI = "clap.gui";
inline constexpr const char* CLAP_WINDOW_API_X11 = "x11";

struct clap_window
{
    const char* api;
    // The api string decides which member is valid. The members overlap, so the union takes 8
    // bytes and the struct 16 on the ABIs checked below.
    union
    {
        void* cocoa;
        unsigned long x11;
        void* win32;
        void* ptr;
    };
};

struct clap_gui_resize_hints
{
    bool can_resize_horizontally;
    bool can_resize_vertically;
    bool preserve_aspect_ratio;
    uint32_t aspect_ratio_width;
    uint32_t aspect_ratio_height;
};

struct clap_plugin_gui
{
    bool (*is_api_supported) (const clap_plugin* plugin, const char* api, bool is_floating);
    bool (*get_preferred_api) (const clap_plugin* plugin, const char** api, bool* is_floating);
    // Comes before the calls that size, attach or show the window. An embedded editor then gets
    // set_parent before show, and destroy ends the sequence.
    bool (*create) (const clap_plugin* plugin, const char* api, bool is_floating);
    void (*destroy) (const clap_plugin* plugin);
    bool (*set_scale) (const clap_plugin* plugin, double scale);
    bool (*get_size) (const clap_plugin* plugin, uint32_t* width, uint32_t* height);
    bool (*can_resize) (const clap_plugin* plugin);
    bool (*get_resize_hints) (const clap_plugin* plugin, clap_gui_resize_hints* hints);
    // Replaces the proposed width and height with the nearest size the editor accepts, without
    // resizing anything; set_size does that afterwards.
    bool (*adjust_size) (const clap_plugin* plugin, uint32_t* width, uint32_t* height);
    bool (*set_size) (const clap_plugin* plugin, uint32_t width, uint32_t height);
    bool (*set_parent) (const clap_plugin* plugin, const clap_window* window);
    bool (*set_transient) (const clap_plugin* plugin, const clap_window* window);
    void (*suggest_title) (const clap_plugin* plugin, const char* title);
    bool (*show) (const clap_plugin* plugin);
    bool (*hide) (const clap_plugin* plugin);
};

struct clap_host_gui
{
    void (*resize_hints_changed) (const clap_host* host);
    // A request, not an order: false means that the editor has to keep its present size.
    bool (*request_resize) (const clap_host* host, uint32_t width, uint32_t height);
    bool (*request_show) (const clap_host* host);
    bool (*request_hide) (const clap_host* host);
    void (*closed) (const clap_host* host, bool was_destroyed);
};

//==============================================================================
// Timers, file descriptors, threads, log

inline constexpr const char* CLAP_EXT_TIMER_SUPPORT = "clap.timer-support";

struct clap_plugin_timer_support
{
    void (*on_timer) (const clap_plugin* plugin, clap_id timer_id);
};

struct clap_host_timer_support
{
    // Writes the new timer's id to timer_id. That id comes back in on_timer, which lets one
    // callback serve several timers, and it is needed to unregister.
    bool (*register_timer) (const clap_host* host, uint32_t period_ms, clap_id* timer_id);
    bool (*unregister_timer) (const clap_host* host, clap_id timer_id);
};

inline constexpr const char* CLAP_EXT_POSIX_FD_SUPPORT = "clap.posix-fd-support";

enum : uint32_t
{
    CLAP_POSIX_FD_READ = 1u << 0,
    CLAP_POSIX_FD_WRITE = 1u << 1,
    CLAP_POSIX_FD_ERROR = 1u << 2,
};

// Lets a plug-in have the host's event loop watch its descriptors, such as an X11 connection,
// instead of running a loop of its own. The flags say what the descriptor is ready for.
struct clap_plugin_posix_fd_support
{
    void (*on_fd) (const clap_plugin* plugin, int fd, uint32_t flags);
};

struct clap_host_posix_fd_support
{
    bool (*register_fd) (const clap_host* host, int fd, uint32_t flags);
    bool (*modify_fd) (const clap_host* host, int fd, uint32_t flags);
    // Comes before the descriptor is closed, since the system may give the same number to another
    // file.
    bool (*unregister_fd) (const clap_host* host, int fd);
};

inline constexpr const char* CLAP_EXT_THREAD_CHECK = "clap.thread-check";

struct clap_host_thread_check
{
    bool (*is_main_thread) (const clap_host* host);
    bool (*is_audio_thread) (const clap_host* host);
};

inline constexpr const char* CLAP_EXT_LOG = "clap.log";

enum : int32_t
{
    CLAP_LOG_DEBUG = 0,
    CLAP_LOG_INFO = 1,
    CLAP_LOG_WARNING = 2,
    CLAP_LOG_ERROR = 3,
    CLAP_LOG_FATAL = 4,
    CLAP_LOG_HOST_MISBEHAVING = 5,
    CLAP_LOG_PLUGIN_MISBEHAVING = 6,
};

struct clap_host_log
{
    void (*log) (const clap_host* host, int32_t severity, const char* msg);
};
} // extern "C"

// Layout checks against the x86-64 and arm64 ABIs that hosts are built for.
static_assert (sizeof (clap_event_header) == 16);
// The 16-byte header, the id with 4 bytes of padding, the cookie and 10 bytes of target fields end
// at 42; alignment moves the double to 48.
static_assert (sizeof (clap_event_param_value) == 56 && offsetof (clap_event_param_value, value) == 48);
static_assert (sizeof (clap_event_param_gesture) == 20);
// Header 16, flags 4, padding 4 and the beat position 8 add up to 32. The last two 16-bit fields
// end at 104, so no padding follows.
static_assert (sizeof (clap_event_transport) == 104 && offsetof (clap_event_transport, song_pos_seconds) == 32);
static_assert (sizeof (clap_audio_buffer) == 32);
static_assert (sizeof (clap_process) == 64);
static_assert (sizeof (clap_plugin_descriptor) == 88);
static_assert (sizeof (clap_param_info) == 1320 && offsetof (clap_param_info, min_value) == 1296);
// The id and name end at 260, and two 32-bit fields bring that to 268, so the pointer starts at
// 272. After in_place_pair, 4 bytes of padding fill up to 288.
static_assert (sizeof (clap_audio_port_info) == 288 && offsetof (clap_audio_port_info, port_type) == 272);
static_assert (sizeof (clap_track_info) == 280 && offsetof (clap_track_info, color) == 264);
static_assert (sizeof (clap_window) == 16);
