/*
 * Loads a CLAP plug-in from a shared library and presents it as a framework plug-in instance,
 * acting as the CLAP host. Loading opens the library, initialises its entry, creates the first
 * plug-in of its factory and wraps it in a ClapInstance, which shares ownership of the library.
 * Parameter changes wait in a locked queue until the next audio block or an inactive flush turns
 * them into CLAP events; values the plug-in reports come back through OutputEvents. The plug-in's
 * own requests arrive through static host tables that find their instance via host_data. Activity
 * counters let tests see what it asked for.
 */
#include "ClapPluginLoader.h"

#include "shell/clap/ClapAbi.h"

#include <dlfcn.h>

namespace jx::host
{
namespace
{
//==============================================================================
/** The loaded file: dlopen handle and entry, initialised once, closed with the last instance. */
struct ClapModule
{
    void* handle = nullptr;
    const clap_plugin_entry* entry = nullptr;

    // deinit lives in the library's code, so it has to run before dlclose unmaps it. entry stays
    // null until init has succeeded, so a failed load closes the file without a deinit.
    ~ClapModule()
    {
        if (entry != nullptr && entry->deinit != nullptr)
            entry->deinit();

        if (handle != nullptr)
            dlclose (handle);
    }
};

// Returns null with error filled in on failure; the module's destructor then closes whatever was
// opened.
std::shared_ptr<ClapModule> openModule (const juce::File& file, juce::String& error)
{
    auto module = std::make_shared<ClapModule>();
    // RTLD_LOCAL keeps the plug-in's own copy of the framework apart from ours.
    module->handle = dlopen (file.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

    if (module->handle == nullptr)
    {
        error = "cannot open " + file.getFullPathName() + ": " + juce::String (dlerror());
        return {};
    }

    const auto* entry = static_cast<const clap_plugin_entry*> (dlsym (module->handle, "clap_entry"));

    // The version is tested before init is called, because an incompatible entry may lay out its
    // functions differently.
    if (entry == nullptr || entry->init == nullptr || entry->get_factory == nullptr
        || ! clap_version_is_compatible (entry->clap_version))
    {
        error = file.getFileName() + " has no usable clap_entry";
        return {};
    }

    if (! entry->init (file.getFullPathName().toRawUTF8()))
    {
        error = file.getFileName() + ": clap_entry init failed";
        return {};
    }

    // Publishing the entry last is what arms the deinit call in ~ClapModule.
    module->entry = entry;
    return module;
}

//==============================================================================
class ClapInstance;

/** One CLAP parameter as a framework parameter: normalised 0..1 over the plain min..max. */
class ClapParameter final : public juce::HostedAudioProcessorParameter
{
public:
    // Copies what it needs from info, so the caller's struct can be reused for the next parameter.
    ClapParameter (ClapInstance& owner, const clap_param_info& info);

    const clap_id id;
    const double minimum, maximum, defaultPlain;
    const uint32_t flags;

    float getValue() const override { return value.load(); }
    void setValue (float newValue) override;
    float getDefaultValue() const override { return toNormalised (defaultPlain); }
    juce::String getName (int maximumLength) const override { return name.substring (0, maximumLength); }
    juce::String getLabel() const override { return {}; }
    juce::String getParameterID() const override { return juce::String (id); }
    int getNumSteps() const override;
    bool isDiscrete() const override { return (flags & CLAP_PARAM_IS_STEPPED) != 0; }
    // Needs the stepped and enum flags and a range of exactly one step, so 0..1 counts as boolean
    // but 0..2 does not. The small tolerance absorbs rounding in the subtraction.
    bool isBoolean() const override { return isDiscrete() && (flags & CLAP_PARAM_IS_ENUM) != 0 && std::abs (maximum - minimum - 1.0) < 1e-9; }
    bool isAutomatable() const override { return (flags & CLAP_PARAM_IS_AUTOMATABLE) != 0; }
    juce::String getText (float normalised, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;

    double toPlain (float normalised) const noexcept;
    float toNormalised (double plain) const noexcept;

    /** A value the plug-in reported: stored and announced, never sent back to it. */
    void setFromPlugin (double plain);

private:
    ClapInstance& owner;
    const juce::String name;
    // Atomic because host code, the editor and events from the plug-in may read and write it on
    // different threads.
    std::atomic<float> value { 0.0f };
};

//==============================================================================
/** Fixed-capacity event list for clap_process and flush; filled and read without allocation. */
struct InputEvents
{
    static constexpr uint32_t capacity = 1024;
    std::array<clap_event_param_value, capacity> events {};
    uint32_t count = 0;
    // Holds a pointer to its own object, so an InputEvents must stay where it was constructed; a
    // copy would still read the original's events.
    clap_input_events list { this, &size, &get };

    static uint32_t size (const clap_input_events* l) { return static_cast<const InputEvents*> (l->ctx)->count; }

    static const clap_event_header* get (const clap_input_events* l, uint32_t index)
    {
        // The returned pointer refers to the fixed array and is good until the owner resets count
        // and adds new events.
        auto* self = static_cast<const InputEvents*> (l->ctx);
        return index < self->count ? &self->events[index].header : nullptr;
    }

    void add (clap_id id, double plain, uint32_t time)
    {
        // A full list drops the event instead of growing, since this runs on the audio thread.
        if (count == capacity)
            return;

        auto& e = events[count++];
        e = {};
        e.header = { sizeof (e), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
        e.param_id = id;
        // -1 is CLAP's wildcard: the value applies to the parameter as a whole and not to one
        // note, port, channel or key.
        e.note_id = -1;
        e.port_index = -1;
        e.channel = -1;
        e.key = -1;
        e.value = plain;
    }
};

struct OutputEvents
{
    ClapInstance* owner = nullptr;
    clap_output_events list { this, &tryPush };

    static bool tryPush (const clap_output_events* l, const clap_event_header* event);
};

//==============================================================================
class ClapInstance final : public juce::AudioPluginInstance,
                           private juce::AsyncUpdater
{
public:
    // Descriptor strings are converted to owned strings, so nothing here points into the library
    // afterwards. Vendor and version are optional and become empty; id and name have been checked
    // by loadClapPlugin.
    ClapInstance (std::shared_ptr<ClapModule> moduleIn, const juce::File& fileIn, const clap_plugin_descriptor& descriptor)
        : AudioPluginInstance (BusesProperties()
                                   .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                   .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
          module (std::move (moduleIn)),
          file (fileIn),
          name (juce::String::fromUTF8 (descriptor.name)),
          vendor (juce::String::fromUTF8 (descriptor.vendor != nullptr ? descriptor.vendor : "")),
          version (juce::String::fromUTF8 (descriptor.version != nullptr ? descriptor.version : "")),
          pluginId (juce::String::fromUTF8 (descriptor.id))
    {
        outputEvents.owner = this;
        host.clap_version = CLAP_VERSION;
        // Every host callback gets back to this object through host_data, and the plug-in is given
        // the address of host, so the instance must not move.
        host.host_data = this;
        host.name = "JX Test Host";
        host.vendor = "Gravelhorn Labs";
        host.url = "";
        host.version = "0.6.0";
        host.get_extension = &getHostExtension;
        // Only recorded for the tests; the plug-in is not restarted.
        host.request_restart = [] (const clap_host* h) { self (h).restartRequested = true; };
        host.request_process = [] (const clap_host*) {};
        // May be called from another thread, so the work is handed over to handleAsyncUpdate on
        // the message thread. Several requests before it runs are merged into one call.
        host.request_callback = [] (const clap_host* h) { self (h).triggerAsyncUpdate(); };
    }

    ~ClapInstance() override
    {
        // Comes first so that no pending on_main_thread call can reach a plug-in that is being
        // destroyed.
        cancelPendingUpdate();

        if (plugin != nullptr)
        {
            // CLAP's teardown order: the view goes first, then processing and activation end, then
            // the plug-in is destroyed. The library is still loaded here, because module is
            // released only after this body.
            editorClosing();

            if (active)
                deactivatePlugin();

            plugin->destroy (plugin);
        }

        // Done after destroy, which may itself unregister timers and descriptors through the host
        // tables. Whatever the plug-in left behind is removed here, since those callbacks refer to
        // this instance.
        timers.clear();

        for (auto fd : fds)
            juce::LinuxEventLoop::unregisterFdCallback (fd);
    }

    // On failure plugin is null again, so the destructor skips the teardown of a plug-in that
    // never came up.
    bool create (const clap_plugin_factory& factory, juce::String& error)
    {
        plugin = factory.create_plugin (&factory, &host, pluginId.toRawUTF8());

        if (plugin == nullptr)
        {
            error = "the factory refused to create " + pluginId;
            return false;
        }

        if (! plugin->init (plugin))
        {
            plugin->destroy (plugin);
            plugin = nullptr;
            error = pluginId + " failed to initialise";
            return false;
        }

        // CLAP allows extensions to be queried only once init has returned true. Each pointer may
        // be null, meaning the plug-in lacks that extension, and users of it check for that.
        params = extension<clap_plugin_params> (CLAP_EXT_PARAMS);
        state = extension<clap_plugin_state> (CLAP_EXT_STATE);
        latencyExt = extension<clap_plugin_latency> (CLAP_EXT_LATENCY);
        tailExt = extension<clap_plugin_tail> (CLAP_EXT_TAIL);
        audioPorts = extension<clap_plugin_audio_ports> (CLAP_EXT_AUDIO_PORTS);
        portsConfig = extension<clap_plugin_audio_ports_config> (CLAP_EXT_AUDIO_PORTS_CONFIG);
        trackInfo = extension<clap_plugin_track_info> (CLAP_EXT_TRACK_INFO);
        timerSupport = extension<clap_plugin_timer_support> (CLAP_EXT_TIMER_SUPPORT);
        fdSupport = extension<clap_plugin_posix_fd_support> (CLAP_EXT_POSIX_FD_SUPPORT);
        gui = extension<clap_plugin_gui> (CLAP_EXT_GUI);

        // Plug-ins built against the draft form of the extension answer only to the compatibility
        // id.
        if (trackInfo == nullptr)
            trackInfo = extension<clap_plugin_track_info> (CLAP_EXT_TRACK_INFO_COMPAT);

        buildParameters();
        setLatencySamples (latencyExt != nullptr ? (int) latencyExt->get (plugin) : 0);
        return true;
    }

    //==============================================================================
    const juce::String getName() const override { return name; }

    void fillInPluginDescription (juce::PluginDescription& d) const override
    {
        d.name = name;
        d.descriptiveName = name;
        d.pluginFormatName = "CLAP";
        d.category = "Effect";
        d.manufacturerName = vendor;
        d.version = version;
        d.fileOrIdentifier = file.getFullPathName();
        d.uniqueId = d.deprecatedUid = pluginId.hashCode();
        d.isInstrument = false;
        d.numInputChannels = getTotalNumInputChannels();
        d.numOutputChannels = getTotalNumOutputChannels();
        d.lastFileModTime = file.getLastModificationTime();
    }

    void* getPlatformSpecificData() override { return const_cast<clap_plugin*> (plugin); }

    // Accepts exactly one input and one output bus of the same layout. Stereo is taken as given;
    // mono is offered only if the plug-in lists a ports configuration with one channel each way.
    bool isBusesLayoutSupported (const BusesLayout& layout) const override
    {
        const auto in = layout.getMainInputChannelSet();

        if (in != layout.getMainOutputChannelSet() || layout.inputBuses.size() != 1 || layout.outputBuses.size() != 1)
            return false;

        if (in == juce::AudioChannelSet::stereo())
            return true;

        return in == juce::AudioChannelSet::mono() && configFor (1) != CLAP_INVALID_ID;
    }

    void numChannelsChanged() override
    {
        // CLAP permits selecting a ports configuration only while the plug-in is inactive;
        // prepareToPlay calls this again after deactivating, so a change refused here is picked up
        // there.
        if (plugin == nullptr || active)
            return;

        const auto id = configFor (getMainBusNumInputChannels());

        // A valid id can only come from portsConfig, so the pointer is not null here.
        if (id != CLAP_INVALID_ID)
            portsConfig->select (plugin, id);
    }

    //==============================================================================
    void prepareToPlay (double sampleRate, int maximumBlockSize) override
    {
        // Rate, block size and port configuration are fixed during activation, so a second prepare
        // has to deactivate first and select the ports before activating again.
        if (active)
            deactivatePlugin();

        numChannelsChanged();
        // The smallest block is declared as 1 frame, as hosts may send short ones; a maximum of 0
        // or less is raised to 1 so the range stays valid.
        active = plugin->activate (plugin, sampleRate, 1, (uint32_t) juce::jmax (1, maximumBlockSize));
        processing = false;
        steadyTime = 0;
        setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);

        // Read again after activation because latency may depend on the sample rate.
        if (latencyExt != nullptr)
            setLatencySamples ((int) latencyExt->get (plugin));
    }

    void releaseResources() override
    {
        if (active)
            deactivatePlugin();
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        // Without a successful activation the plug-in must not be called, and the output is
        // silence rather than the unprocessed input.
        if (! active)
        {
            buffer.clear();
            return;
        }

        // Started from the first block because CLAP wants start_processing on the audio thread,
        // whereas activation belongs to the main thread.
        if (! processing)
            processing = plugin->start_processing (plugin);

        // Queued changes become events at frame 0 of this block, in the order they were queued.
        collectParameterChanges();

        const auto channels = (uint32_t) juce::jmin (buffer.getNumChannels(), getMainBusNumOutputChannels());
        clap_audio_buffer audio { const_cast<float**> (buffer.getArrayOfWritePointers()), nullptr, channels, 0, 0 };
        // Input and output descriptors hold the same channel pointers, so the plug-in processes in
        // place.
        clap_audio_buffer audioOut = audio;

        clap_event_transport transport {};
        const bool hasTransport = fillTransport (transport);

        clap_process p {};
        p.steady_time = steadyTime;
        p.frames_count = (uint32_t) buffer.getNumSamples();
        // A null transport tells the plug-in that no timeline exists, which differs from one that
        // is stopped.
        p.transport = hasTransport ? &transport : nullptr;
        p.audio_inputs = &audio;
        p.audio_outputs = &audioOut;
        p.audio_inputs_count = 1;
        p.audio_outputs_count = 1;
        p.in_events = &inputEvents.list;
        p.out_events = &outputEvents.list;

        // After an error CLAP requires the output to be discarded.
        if (plugin->process (plugin, &p) == CLAP_PROCESS_ERROR)
            buffer.clear();

        // The list is reused, so without this reset the next block would deliver the same changes
        // again.
        inputEvents.count = 0;
        steadyTime += buffer.getNumSamples();
    }

    using AudioProcessor::processBlock;

    //==============================================================================
    void getStateInformation (juce::MemoryBlock& destination) override
    {
        destination.reset();

        if (state == nullptr)
            return;

        // Takes at most 64 bytes per call, so plug-ins must cope with partial writes.
        clap_ostream stream { &destination, [] (const clap_ostream* s, const void* data, uint64_t size) -> int64_t
        {
            // A write of 150 bytes is accepted as 64, 64 and 22; the return value tells the
            // plug-in how far it got.
            const auto n = (size_t) juce::jmin<uint64_t> (size, 64);
            static_cast<juce::MemoryBlock*> (s->ctx)->append (data, n);
            return (int64_t) n;
        } };

        // A failed save may have written part of the state already; an empty block is returned
        // instead of a fragment.
        if (! state->save (plugin, &stream))
            destination.reset();
    }

    void setStateInformation (const void* data, int sizeInBytes) override
    {
        if (state == nullptr || sizeInBytes < 0)
            return;

        juce::MemoryInputStream input (data, (size_t) sizeInBytes, false);

        // Hands out at most 64 bytes per call, so plug-ins must cope with partial reads.
        clap_istream stream { &input, [] (const clap_istream* s, void* buffer, uint64_t size) -> int64_t
        {
            // Reading advances the stream, and at the end of the data it returns 0, which CLAP
            // defines as end of file.
            auto* in = static_cast<juce::MemoryInputStream*> (s->ctx);
            return in->read (buffer, (int) juce::jmin<uint64_t> (size, 64));
        } };

        lastLoadSucceeded = state->load (plugin, &stream);
        // Runs whether or not the load succeeded, so the framework's values mirror what the
        // plug-in now holds.
        refreshParameterValues();
    }

    //==============================================================================
    void updateTrackProperties (const TrackProperties& properties) override
    {
        {
            // The lock covers the copy alone. changed() is called after it is released, and the
            // plug-in may answer by asking for the new values through fillTrackInfo.
            const juce::ScopedLock lock (trackLock);
            track = properties;
        }

        if (trackInfo != nullptr)
            trackInfo->changed (plugin);
    }

    bool fillTrackInfo (clap_track_info& info)
    {
        const juce::ScopedLock lock (trackLock);
        ++trackInfoQueries;
        // Cleared first, so fields whose flag is not set read as zero instead of stale data from
        // the plug-in.
        info = {};

        if (track.name.has_value())
        {
            info.flags |= CLAP_TRACK_INFO_HAS_TRACK_NAME;
            // The destination is a fixed array; longer names are cut to fit with their terminator.
            track.name->copyToUTF8 (info.name, sizeof (info.name));
        }

        if (track.colour.has_value())
        {
            info.flags |= CLAP_TRACK_INFO_HAS_TRACK_COLOR;
            // clap_color is ordered alpha, red, green, blue.
            info.color = { track.colour->getAlpha(), track.colour->getRed(), track.colour->getGreen(), track.colour->getBlue() };
        }

        info.flags |= CLAP_TRACK_INFO_HAS_AUDIO_CHANNEL;
        info.audio_channel_count = getMainBusNumOutputChannels();
        info.audio_port_type = info.audio_channel_count == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
        return true;
    }

    //==============================================================================
    double getTailLengthSeconds() const override
    {
        if (tailExt == nullptr || plugin == nullptr || getSampleRate() <= 0.0)
            return 0.0;

        // The plug-in reports its tail in samples: 24000 at 48 kHz gives 0.5 seconds. The rate
        // check above prevents a division by zero.
        return tailExt->get (plugin) / getSampleRate();
    }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    bool hasEditor() const override { return gui != nullptr && gui->is_api_supported (plugin, CLAP_WINDOW_API_X11, false); }
    juce::AudioProcessorEditor* createEditor() override;

    //==============================================================================
    // What the plug-in does through our host interface.

    static ClapInstance& self (const clap_host* h) { return *static_cast<ClapInstance*> (h->host_data); }

    void queueParameterChange (clap_id id, double plain)
    {
        // A spin lock because senders may be on any thread and the audio thread empties the queue;
        // it is held only for an array write. When 1024 changes are waiting, further ones are
        // dropped.
        const juce::SpinLock::ScopedLockType lock (pendingLock);

        if (pendingCount < pending.size())
            pending[pendingCount++] = { id, plain };
    }

    void receiveEvent (const clap_event_header& event)
    {
        // Type numbers have a meaning only within their event space, so the casts below are valid
        // only for core events.
        if (event.space_id != CLAP_CORE_EVENT_SPACE_ID)
            return;

        if (event.type == CLAP_EVENT_PARAM_VALUE)
        {
            const auto& e = reinterpret_cast<const clap_event_param_value&> (event);

            // Goes through setFromPlugin and not setValue, which would queue the value and send it
            // back to its source. Unknown ids are ignored.
            if (auto* p = parameterFor (e.param_id))
                p->setFromPlugin (e.value);
        }
        else if (event.type == CLAP_EVENT_PARAM_GESTURE_BEGIN || event.type == CLAP_EVENT_PARAM_GESTURE_END)
        {
            const auto& e = reinterpret_cast<const clap_event_param_gesture&> (event);

            if (auto* p = parameterFor (e.param_id))
            {
                if (event.type == CLAP_EVENT_PARAM_GESTURE_BEGIN)
                    p->beginChangeGesture();
                else
                    p->endChangeGesture();
            }
        }
    }

    ClapParameter* parameterFor (clap_id id) const
    {
        const auto it = byId.find (id);
        return it != byId.end() ? it->second : nullptr;
    }

    void refreshParameterValues()
    {
        if (params == nullptr)
            return;

        for (auto& [id, p] : byId)
        {
            double plain = 0.0;

            // If the plug-in cannot supply a value, the parameter keeps the one it had.
            if (params->get_value (plugin, id, &plain))
                p->setFromPlugin (plain);
        }
    }

    void flushRequested()
    {
        // While active, the next block delivers the change; otherwise flush on the message thread.
        if (active)
            return;

        if (juce::MessageManager::existsAndIsCurrentThread())
            flushNow();
        else
            juce::MessageManager::callAsync ([safe = juce::WeakReference<ClapInstance> (this)]
            {
                // The instance may be deleted before the message is handled; the weak reference is
                // then null and the flush is skipped.
                if (safe != nullptr)
                    safe->flushNow();
            });
    }

    void flushNow()
    {
        if (params == nullptr || params->flush == nullptr)
            return;

        // Does what processBlock does with events, but without audio: the queue is moved into the
        // list, handed over and cleared, while values the plug-in reports arrive through
        // outputEvents.
        collectParameterChanges();
        params->flush (plugin, &inputEvents.list, &outputEvents.list);
        inputEvents.count = 0;
    }

    // What the plug-in asked of us; tests read it through clapHostActivity.
    int latencyChangedCalls = 0, markDirtyCalls = 0, rescanCalls = 0, trackInfoQueries = 0;
    bool restartRequested = false, lastLoadSucceeded = false, editorAttached = false;
    int timerCallbacks = 0;
    // Set by ClapEditorWrapper for as long as its view is open; resize requests are refused while
    // it is null.
    juce::Component* editorWrapper = nullptr;

    const clap_plugin* plugin = nullptr;
    const clap_plugin_gui* gui = nullptr;
    const clap_plugin_latency* latencyExt = nullptr;
    const clap_plugin_tail* tailExt = nullptr;
    const clap_plugin_timer_support* timerSupport = nullptr;
    const clap_plugin_posix_fd_support* fdSupport = nullptr;

    //==============================================================================
    struct PluginTimer final : public juce::Timer
    {
        PluginTimer (ClapInstance& o, clap_id i) : owner (o), id (i) {}
        void timerCallback() override
        {
            // Counted before the plug-in is called, so a tick shows up even if the plug-in lacks
            // the timer extension.
            ++owner.timerCallbacks;

            if (owner.timerSupport != nullptr)
                owner.timerSupport->on_timer (owner.plugin, id);
        }
        ClapInstance& owner;
        const clap_id id;
    };

    std::map<clap_id, std::unique_ptr<PluginTimer>> timers;
    // Counts up and is not reset when a timer is removed, so a new timer does not inherit the id
    // of a removed one.
    clap_id nextTimerId = 1;
    std::vector<int> fds;

    void editorClosing();

private:
    template <typename Extension>
    const Extension* extension (const char* id) const
    {
        return plugin->get_extension != nullptr ? static_cast<const Extension*> (plugin->get_extension (plugin, id)) : nullptr;
    }

    static const void* getHostExtension (const clap_host* h, const char* id);

    void buildParameters()
    {
        if (params == nullptr)
            return;

        juce::AudioProcessorParameterGroup group;

        for (uint32_t i = 0, n = params->count (plugin); i < n; ++i)
        {
            clap_param_info info {};

            // A repeated id is skipped, because byId can route events and values to one parameter
            // per id.
            if (! params->get_info (plugin, i, &info) || byId.count (info.id) != 0)
                continue;

            auto parameter = std::make_unique<ClapParameter> (*this, info);
            // byId keeps a plain pointer while ownership passes to the group and then to the
            // parameter tree; the object itself does not move, so the pointer stays valid.
            byId[info.id] = parameter.get();
            group.addChild (std::move (parameter));
        }

        setHostedParameterTree (std::move (group));
        // Constructors started from the declared defaults; this replaces them with the plug-in's
        // current values.
        refreshParameterValues();
    }

    void collectParameterChanges()
    {
        // Senders are held off while the queue is copied and emptied, so a change lands either in
        // this batch or in the next. Both arrays hold 1024 entries, so a full queue fits an empty
        // list.
        const juce::SpinLock::ScopedLockType lock (pendingLock);

        for (size_t i = 0; i < pendingCount; ++i)
            inputEvents.add (pending[i].first, pending[i].second, 0);

        pendingCount = 0;
    }

    // Returns false if there is no play head or position. Otherwise only the fields whose flag is
    // set are meaningful.
    bool fillTransport (clap_event_transport& t) const
    {
        auto* head = getPlayHead();

        if (head == nullptr)
            return false;

        const auto position = head->getPosition();

        if (! position.hasValue())
            return false;

        t.header = { sizeof (t), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0 };

        if (position->getIsPlaying())
            t.flags |= CLAP_TRANSPORT_IS_PLAYING;

        std::optional<double> seconds = position->getTimeInSeconds().hasValue()
                                          ? std::optional<double> (*position->getTimeInSeconds())
                                          : std::nullopt;

        // Falls back on the sample position when no time is given: 96000 samples at 48 kHz is 2
        // seconds.
        if (! seconds.has_value() && position->getTimeInSamples().hasValue() && getSampleRate() > 0.0)
            seconds = (double) *position->getTimeInSamples() / getSampleRate();

        if (seconds.has_value())
        {
            t.flags |= CLAP_TRANSPORT_HAS_SECONDS_TIMELINE;
            // CLAP times are fixed-point integers with a factor of 2^31, so 2 seconds becomes
            // 4294967296. Beats below use the same scheme.
            t.song_pos_seconds = (clap_sectime) std::llround (*seconds * (double) CLAP_SECTIME_FACTOR);
        }

        if (auto bpm = position->getBpm(); bpm.hasValue())
        {
            t.flags |= CLAP_TRANSPORT_HAS_TEMPO;
            t.tempo = *bpm;
        }

        if (auto ppq = position->getPpqPosition(); ppq.hasValue())
        {
            t.flags |= CLAP_TRANSPORT_HAS_BEATS_TIMELINE;
            t.song_pos_beats = (clap_beattime) std::llround (*ppq * (double) CLAP_BEATTIME_FACTOR);
        }

        return true;
    }

    // Expects an active plug-in, which callers check. Processing has to stop before deactivate is
    // called.
    void deactivatePlugin()
    {
        if (processing)
            plugin->stop_processing (plugin);

        processing = false;
        plugin->deactivate (plugin);
        active = false;
    }

    // Returns the first configuration whose main input and output both have this channel count;
    // CLAP_INVALID_ID covers both no match and no extension.
    clap_id configFor (int channels) const
    {
        if (portsConfig == nullptr)
            return CLAP_INVALID_ID;

        for (uint32_t i = 0, n = portsConfig->count (plugin); i < n; ++i)
        {
            clap_audio_ports_config config {};

            if (portsConfig->get (plugin, i, &config) && config.has_main_input && config.has_main_output
                && (int) config.main_input_channel_count == channels && (int) config.main_output_channel_count == channels)
                return config.id;
        }

        return CLAP_INVALID_ID;
    }

    void handleAsyncUpdate() override
    {
        if (plugin != nullptr)
            plugin->on_main_thread (plugin);
    }

    // Keeps the library loaded while this instance exists; the last owner to go closes it.
    std::shared_ptr<ClapModule> module;
    const juce::File file;
    const juce::String name, vendor, version, pluginId;
    clap_host host {};

    const clap_plugin_params* params = nullptr;
    const clap_plugin_state* state = nullptr;
    const clap_plugin_audio_ports* audioPorts = nullptr;
    const clap_plugin_audio_ports_config* portsConfig = nullptr;
    const clap_plugin_track_info* trackInfo = nullptr;

    std::map<clap_id, ClapParameter*> byId;
    InputEvents inputEvents;
    OutputEvents outputEvents;
    juce::SpinLock pendingLock;
    std::array<std::pair<clap_id, double>, 1024> pending {};
    size_t pendingCount = 0;

    juce::CriticalSection trackLock;
    TrackProperties track;

    // Read by flush requests, which may come from any thread.
    std::atomic<bool> active { false };
    // Follows start_processing and stop_processing, so stop is called only for a plug-in that has
    // started.
    bool processing = false;
    int64_t steadyTime = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ClapInstance)
};

//==============================================================================
ClapParameter::ClapParameter (ClapInstance& o, const clap_param_info& info)
    : id (info.id),
      minimum (info.min_value),
      maximum (info.max_value > info.min_value ? info.max_value : info.min_value + 1.0),
      defaultPlain (info.default_value),
      flags (info.flags),
      owner (o),
      name (juce::String::fromUTF8 (info.name, (int) strnlen (info.name, sizeof (info.name))))
{
    // value starts at the normalised default: with a range of -12 to 12 and a default of 0 that is
    // 0.5. The widened maximum above guarantees a range greater than zero, which toNormalised
    // divides by.
    value = toNormalised (defaultPlain);
}

double ClapParameter::toPlain (float normalised) const noexcept
{
    // Out-of-range input is clamped first. On a stepped 0..4 parameter 0.6 gives 2.4, which rounds
    // to 2.
    const auto plain = minimum + juce::jlimit (0.0, 1.0, (double) normalised) * (maximum - minimum);
    return isDiscrete() ? std::round (plain) : plain;
}

float ClapParameter::toNormalised (double plain) const noexcept
{
    return (float) juce::jlimit (0.0, 1.0, (plain - minimum) / (maximum - minimum));
}

int ClapParameter::getNumSteps() const
{
    // Both ends count, so 0..4 has 5 steps; a stepped parameter never reports fewer than 2.
    return isDiscrete() ? juce::jmax (2, (int) std::round (maximum - minimum) + 1)
                        : juce::AudioProcessor::getDefaultNumParameterSteps();
}

void ClapParameter::setValue (float newValue)
{
    // A value that is not finite goes to the plug-in as it is (a NaN or an infinity in its
    // own units), as a broken host would send it; the plug-in must ignore it.
    if (! std::isfinite (newValue))
    {
        // value is left alone, so getValue keeps returning the last finite number while the
        // plug-in still receives the odd one.
        owner.queueParameterChange (id, (double) newValue);
        owner.flushRequested();
        return;
    }

    value = juce::jlimit (0.0f, 1.0f, newValue);
    // Queued before the flush is requested, because the flush may run at once on this thread and
    // empties the queue.
    owner.queueParameterChange (id, toPlain (value));
    owner.flushRequested();
}

void ClapParameter::setFromPlugin (double plain)
{
    const auto normalised = toNormalised (plain);
    value = normalised;
    sendValueChangedMessageToListeners (normalised);
}

juce::String ClapParameter::getText (float normalised, int maximumLength) const
{
    // The plug-in formats its own text so that units and names match its display. If it has no
    // parameter extension or declines, the plain number is shown.
    if (auto* params = static_cast<const clap_plugin_params*> (owner.plugin->get_extension (owner.plugin, CLAP_EXT_PARAMS)))
    {
        char text[256] {};

        if (params->value_to_text (owner.plugin, id, toPlain (normalised), text, sizeof (text)))
            return juce::String::fromUTF8 (text).substring (0, maximumLength);
    }

    return juce::String (toPlain (normalised)).substring (0, maximumLength);
}

float ClapParameter::getValueForText (const juce::String& text) const
{
    if (auto* params = static_cast<const clap_plugin_params*> (owner.plugin->get_extension (owner.plugin, CLAP_EXT_PARAMS)))
    {
        double plain = 0.0;

        if (params->text_to_value (owner.plugin, id, text.toRawUTF8(), &plain))
            return toNormalised (plain);
    }

    // Text without a leading number parses as 0, which is then clamped into the parameter's range.
    return toNormalised (text.getDoubleValue());
}

bool OutputEvents::tryPush (const clap_output_events* l, const clap_event_header* event)
{
    if (event == nullptr)
        return false;

    // Handled before returning, so the event need not outlive the call. Kinds that receiveEvent
    // ignores are still reported as accepted.
    static_cast<OutputEvents*> (l->ctx)->owner->receiveEvent (*event);
    return true;
}

//==============================================================================
// Host extensions

constexpr clap_host_thread_check threadCheck {
    [] (const clap_host*) -> bool { return juce::MessageManager::existsAndIsCurrentThread(); },
    [] (const clap_host*) -> bool { return ! juce::MessageManager::existsAndIsCurrentThread(); }
};

constexpr clap_host_latency hostLatency {
    [] (const clap_host* h)
    {
        auto& instance = ClapInstance::self (h);
        ++instance.latencyChangedCalls;

        // The new figure is fetched at once and passed to the framework, which tells its own
        // listeners.
        if (instance.latencyExt != nullptr && instance.plugin != nullptr)
            instance.setLatencySamples ((int) instance.latencyExt->get (instance.plugin));
    }
};

constexpr clap_host_params hostParams {
    [] (const clap_host* h, uint32_t)
    {
        auto& instance = ClapInstance::self (h);
        ++instance.rescanCalls;
        // Only the values are read again; the rescan flags are not consulted and the parameter
        // list stays as built.
        instance.refreshParameterValues();
    },
    [] (const clap_host*, clap_id, uint32_t) {},
    [] (const clap_host* h) { ClapInstance::self (h).flushRequested(); }
};

constexpr clap_host_state hostState {
    [] (const clap_host* h) { ++ClapInstance::self (h).markDirtyCalls; }
};

constexpr clap_host_track_info hostTrackInfo {
    [] (const clap_host* h, clap_track_info* info) -> bool
    {
        return info != nullptr && ClapInstance::self (h).fillTrackInfo (*info);
    }
};

constexpr clap_host_timer_support hostTimers {
    [] (const clap_host* h, uint32_t periodMs, clap_id* timerId) -> bool
    {
        if (timerId == nullptr)
            return false;

        auto& instance = ClapInstance::self (h);
        const auto id = instance.nextTimerId++;
        auto timer = std::make_unique<ClapInstance::PluginTimer> (instance, id);
        // A period of 0 is raised to 1 ms.
        timer->startTimer ((int) juce::jmax (1u, periodMs));
        instance.timers[id] = std::move (timer);
        *timerId = id;
        return true;
    },
    [] (const clap_host* h, clap_id timerId) -> bool
    {
        // Erasing destroys the timer, which stops it; an unknown id returns false.
        return ClapInstance::self (h).timers.erase (timerId) > 0;
    }
};

constexpr clap_host_posix_fd_support hostFds {
    [] (const clap_host* h, int fd, uint32_t) -> bool
    {
        auto& instance = ClapInstance::self (h);

        // One callback per descriptor: a second registration is refused and leaves the first in
        // place.
        if (std::find (instance.fds.begin(), instance.fds.end(), fd) != instance.fds.end())
            return false;

        instance.fds.push_back (fd);
        juce::LinuxEventLoop::registerFdCallback (fd, [&instance] (int readyFd)
        {
            // Readiness is passed on as a read event, whatever flags were given at registration.
            if (instance.fdSupport != nullptr)
                instance.fdSupport->on_fd (instance.plugin, readyFd, CLAP_POSIX_FD_READ);
        });
        return true;
    },
    [] (const clap_host* h, int fd, uint32_t) -> bool
    {
        auto& fds = ClapInstance::self (h).fds;
        // Modifying flags changes nothing here; the answer only says whether the descriptor is
        // registered.
        return std::find (fds.begin(), fds.end(), fd) != fds.end();
    },
    [] (const clap_host* h, int fd) -> bool
    {
        auto& fds = ClapInstance::self (h).fds;
        const auto it = std::find (fds.begin(), fds.end(), fd);

        if (it == fds.end())
            return false;

        fds.erase (it);
        // Removed from the list as well, so the destructor does not unregister a descriptor number
        // that may since have been reused.
        juce::LinuxEventLoop::unregisterFdCallback (fd);
        return true;
    }
};

constexpr clap_host_gui hostGui {
    [] (const clap_host*) {},
    [] (const clap_host* h, uint32_t width, uint32_t height) -> bool
    {
        auto& instance = ClapInstance::self (h);

        if (instance.editorWrapper == nullptr)
            return false;

        // Deferred, so the wrapper is not resized in the middle of the plug-in's own call; true
        // therefore means accepted, not done. The safe pointer covers an editor closed in the
        // meantime. setSize leads to resized(), which reports the final size back.
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<juce::Component> (instance.editorWrapper), width, height]
        {
            if (safe != nullptr)
                safe->setSize ((int) width, (int) height);
        });
        return true;
    },
    [] (const clap_host*) -> bool { return false; },
    [] (const clap_host*) -> bool { return false; },
    [] (const clap_host*, bool) {}
};

constexpr clap_host_log hostLog {
    [] (const clap_host*, int32_t, const char*) {}
};

constexpr clap_host_audio_ports hostAudioPorts {
    [] (const clap_host*, uint32_t) -> bool { return false; },
    [] (const clap_host*, uint32_t) {}
};

const void* ClapInstance::getHostExtension (const clap_host*, const char* id)
{
    if (id == nullptr)
        return nullptr;

    // Compares contents, since the plug-in's id string lives at a different address from ours. The
    // tables are constants with static lifetime, so the plug-in may keep the pointers.
    const std::string_view ext (id);

    if (ext == CLAP_EXT_THREAD_CHECK)    return &threadCheck;
    if (ext == CLAP_EXT_LATENCY)         return &hostLatency;
    if (ext == CLAP_EXT_PARAMS)          return &hostParams;
    if (ext == CLAP_EXT_STATE)           return &hostState;
    if (ext == CLAP_EXT_TIMER_SUPPORT)   return &hostTimers;
    if (ext == CLAP_EXT_POSIX_FD_SUPPORT) return &hostFds;
    if (ext == CLAP_EXT_GUI)             return &hostGui;
    if (ext == CLAP_EXT_LOG)             return &hostLog;
    if (ext == CLAP_EXT_AUDIO_PORTS)     return &hostAudioPorts;
    // Three spellings of the track-info id lead to the same table, so plug-ins asking for any of
    // them are served.
    if (ext == CLAP_EXT_TRACK_INFO || ext == CLAP_EXT_TRACK_INFO_PLAIN || ext == CLAP_EXT_TRACK_INFO_COMPAT)
        return &hostTrackInfo;
    return nullptr;
}

//==============================================================================
/** Shows the plug-in's X11 view inside a framework window: our peer's window is its parent. */
class ClapEditorWrapper final : public juce::AudioProcessorEditor
{
public:
    explicit ClapEditorWrapper (ClapInstance& o) : AudioProcessorEditor (o), owner (o)
    {
        // Set before the view is created, so a resize request made during create already finds the
        // wrapper.
        owner.editorWrapper = this;
        created = owner.gui->create (owner.plugin, CLAP_WINDOW_API_X11, false);
        uint32_t w = 400, h = 300;

        if (created)
            owner.gui->get_size (owner.plugin, &w, &h);

        // Falls back on 400 by 300 if the view could not be created. This triggers resized(), but
        // nothing is sent to the plug-in because attached is still false.
        setSize ((int) juce::jmax (1u, w), (int) juce::jmax (1u, h));
    }

    ~ClapEditorWrapper() override { close(); }

    // Reached from the destructor and from editorClosing; clearing created makes a repeated call
    // skip the destroy and also stops resized() from calling into the plug-in.
    void close()
    {
        if (created)
            owner.gui->destroy (owner.plugin);

        created = false;
        owner.editorWrapper = nullptr;
        owner.editorAttached = false;
    }

    // The native window exists only once the component is on screen, and either callback may be
    // the one that completes this. The attached flag makes the embedding happen once.
    void parentHierarchyChanged() override { attachIfPossible(); }
    void visibilityChanged() override      { attachIfPossible(); }

    void resized() override
    {
        if (created && attached)
            owner.gui->set_size (owner.plugin, (uint32_t) getWidth(), (uint32_t) getHeight());
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

private:
    void attachIfPossible()
    {
        if (! created || attached || ! isShowing())
            return;

        if (auto* peer = getPeer())
        {
            clap_window window {};
            window.api = CLAP_WINDOW_API_X11;
            window.x11 = (unsigned long) reinterpret_cast<uintptr_t> (peer->getNativeHandle());
            attached = owner.gui->set_parent (owner.plugin, &window);
            owner.editorAttached = attached;

            // The view is shown only after it has a parent; if embedding fails, attached stays
            // false and a later callback tries again.
            if (attached)
                owner.gui->show (owner.plugin);
        }
    }

    ClapInstance& owner;
    bool created = false, attached = false;
};

juce::AudioProcessorEditor* ClapInstance::createEditor()
{
    return hasEditor() ? new ClapEditorWrapper (*this) : nullptr;
}

void ClapInstance::editorClosing()
{
    // Closes the plug-in's view while the plug-in still exists, as CLAP wants the GUI destroyed
    // before the plug-in.
    if (auto* editor = dynamic_cast<ClapEditorWrapper*> (getActiveEditor()))
        editor->close();
}
} // namespace

//==============================================================================
std::unique_ptr<juce::AudioPluginInstance> loadClapPlugin (const juce::File& file,
                                                           double sampleRate,
                                                           int maximumBlockSize,
                                                           juce::String& error)
{
    error.clear();

    if (! file.existsAsFile())
    {
        error = "no such CLAP file: " + file.getFullPathName();
        return {};
    }

    auto module = openModule (file, error);

    if (module == nullptr)
        return {};

    const auto* factory = static_cast<const clap_plugin_factory*> (module->entry->get_factory (CLAP_PLUGIN_FACTORY_ID));

    // Covers both a missing factory and an empty one. From here on only index 0 is used, so
    // further plug-ins in the same file are not reachable.
    if (factory == nullptr || factory->get_plugin_count (factory) == 0)
    {
        error = file.getFileName() + " offers no plug-in";
        return {};
    }

    const auto* descriptor = factory->get_plugin_descriptor (factory, 0);

    if (descriptor == nullptr || descriptor->id == nullptr || descriptor->name == nullptr)
    {
        error = file.getFileName() + ": the plug-in has no usable descriptor";
        return {};
    }

    auto instance = std::make_unique<ClapInstance> (module, file, *descriptor);

    // create has already filled in error; dropping the instance and the local module pointer
    // closes the library.
    if (! instance->create (*factory, error))
        return {};

    // Only records the figures. The plug-in is activated by prepareToPlay, and until then
    // processBlock returns silence.
    instance->setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
    return instance;
}

ClapHostActivity clapHostActivity (const juce::AudioPluginInstance& instance)
{
    ClapHostActivity activity;

    // An instance of some other format yields a default-constructed result.
    if (auto* clap = dynamic_cast<const ClapInstance*> (&instance))
    {
        activity.latencyChanged = clap->latencyChangedCalls;
        activity.markDirty = clap->markDirtyCalls;
        activity.parameterRescans = clap->rescanCalls;
        activity.trackInfoQueries = clap->trackInfoQueries;
        activity.restartRequested = clap->restartRequested;
        activity.lastStateLoadAccepted = clap->lastLoadSucceeded;
        activity.editorAttached = clap->editorAttached;
        // Timers and descriptors are those registered now, whereas the call counts add up over the
        // instance's life.
        activity.timers = (int) clap->timers.size();
        activity.fds = (int) clap->fds.size();
        activity.timerCallbacks = clap->timerCallbacks;
    }

    return activity;
}
} // namespace jx::host
