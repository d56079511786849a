/*
 * Runs a JUCE AudioProcessor behind the CLAP plug-in interface. Creation, state, editor and
 * teardown work is moved to the message thread, while process() and flush() work on the calling
 * thread. Host parameter events go straight into the processor; changes made by the processor or
 * its editor are queued and leave through the host's output list at the end of the next process()
 * or flush(). Latency, parameter information and state changes instead raise flags that
 * onMainThread() turns into host calls. The host must call init() before activate(), and process()
 * returns an error unless the adapter is active.
 */
#include "ClapAdapter.h"
#include "ClapEditorHost.h"
#include "ClapMessageThreadCall.h"

#include "shell/processor/StateLoading.h"

namespace jx::clap
{
namespace
{
// Set while the host's own values are being applied, so they are not echoed back to it.
thread_local bool applyingHostValue = false;
// Set inside process() and flush(): the host collects our events there anyway.
thread_local bool insideAudioCallback = false;

// Equals 67108864 bytes, which also keeps the size well within the int that restoreState() takes.
constexpr int64_t maxStateBytes = 64 * 1024 * 1024;

// The wrapper type applies to the next processor created on the same thread, so setting it and
// creating the processor stay together in one message-thread call.
ClapAdapter::ProcessorPtr createProcessor()
{
    return callOnMessageThread ([]
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        return ClapAdapter::ProcessorPtr (::createPluginFilter());
    });
}

// Treats everything except 1 as stereo; canUseChannelCount() has refused counts other than 1 and 2
// before it calls this.
juce::AudioChannelSet channelSetFor (int channelCount)
{
    return channelCount == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
}
} // namespace

void fillClapPluginStruct (clap_plugin& plugin, ClapAdapter& adapter, const clap_plugin_descriptor* descriptor);

// Lets the owning pointer be released on any thread while the processor's destructor still runs on
// the message thread.
void ClapAdapter::MessageThreadDeleter::operator() (juce::AudioProcessor* p) const
{
    runOnMessageThread ([p] { delete p; });
}

// The parameter table is built from the processor, and refusedGestureBegins gets one flag per
// table entry, so this initialisation order matters.
ClapAdapter::ClapAdapter (const clap_host* h, const clap_plugin_descriptor* descriptor)
    : host (h),
      processor (createProcessor()),
      params (*processor),
      refusedGestureBegins (std::make_unique<std::atomic<bool>[]> (params.size()))
{
    fillClapPluginStruct (clapPlugin, *this, descriptor);

    runOnMessageThread ([this]
    {
        // Stays in force if selectChannelCount() fails. The limit matches the two-entry work array
        // in process(): a processor with 4 outputs gives 2 here.
        channels = juce::jlimit (1, 2, processor->getMainBusNumOutputChannels());
        selectChannelCount (canUseChannelCount (2) ? 2 : 1);

        processor->setPlayHead (&playHead);
        processor->addListener (this);
    });
}

ClapAdapter::~ClapAdapter()
{
    // The message thread may be serving the processor's timers right now: tear down there.
    runOnMessageThread ([this]
    {
        // The editor refers to the processor, so it goes first. Removing the listener next keeps
        // changes made during shutdown from queueing events or calling the host.
        closeEditor();
        processor->removeListener (this);

        if (active)
            deactivate();

        processor.reset();
    });

    // Only now may the last instance stop the message thread and shut the framework down.
    if (drivesMessageLoop)
        messageLoop->detach (host);
}

ClapAdapter* ClapAdapter::from (const clap_plugin* plugin) noexcept
{
    return plugin != nullptr ? static_cast<ClapAdapter*> (plugin->plugin_data) : nullptr;
}

//==============================================================================
bool ClapAdapter::init()
{
    // CLAP forbids extension lookups before init(), so the constructor cannot do this. A table the
    // host lacks stays null, and its users check for that.
    hostParams = hostExtension<clap_host_params> (CLAP_EXT_PARAMS);
    hostLatency = hostExtension<clap_host_latency> (CLAP_EXT_LATENCY);
    hostState = hostExtension<clap_host_state> (CLAP_EXT_STATE);
    hostGui = hostExtension<clap_host_gui> (CLAP_EXT_GUI);
    hostTrackInfo = hostExtension<clap_host_track_info> (CLAP_EXT_TRACK_INFO);

    if (hostTrackInfo == nullptr)
        hostTrackInfo = hostExtension<clap_host_track_info> (CLAP_EXT_TRACK_INFO_COMPAT);

    drivesMessageLoop = messageLoop->attach (host);
    // The baseline that activate() and onMainThread() compare against, so a latency the processor
    // had from the start is not announced as a change.
    reportedLatency = processor->getLatencySamples();
    trackInfoChanged();
    return true;
}

bool ClapAdapter::activate (double sampleRate, uint32_t, uint32_t maxFrames)
{
    if (sampleRate <= 0.0 || maxFrames == 0)
        return false;

    // Limits the block to 1048576 frames before the conversion to int; a host passing UINT32_MAX
    // would otherwise produce -1.
    maxBlock = (int) juce::jmin (maxFrames, (uint32_t) (1 << 20));
    processor->setProcessingPrecision (juce::AudioProcessor::singlePrecision);
    processor->setRateAndBufferSizeDetails (sampleRate, maxBlock);
    processor->setNonRealtime (false);
    processor->prepareToPlay (sampleRate, maxBlock);
    // Allocated for two channels whatever the layout, so process() can fall back on it without
    // allocating on the audio thread.
    scratch.setSize (2, maxBlock, false, true, false);
    playHead.setSampleRate (sampleRate);
    active = true;

    // Activation is where CLAP lets the latency change.
    const auto latencyNow = processor->getLatencySamples();
    // Preparing may itself have raised this flag through audioProcessorChanged(). The comparison
    // below deals with the change, so a pending main-thread call need not ask for another restart.
    latencyDirty = false;

    if (latencyNow != reportedLatency)
    {
        reportedLatency = latencyNow;

        if (hostLatency != nullptr && hostLatency->changed != nullptr)
            hostLatency->changed (host);
    }

    return true;
}

void ClapAdapter::deactivate()
{
    if (! active)
        return;

    // With the early return above, this makes a repeated call harmless, as when the host
    // deactivates and the destructor checks again.
    active = false;
    processor->releaseResources();
}

void ClapAdapter::reset()
{
    // The lock that process() holds around processBlock, so state is not cleared in the middle of
    // a block.
    const juce::ScopedLock lock (processor->getCallbackLock());
    processor->reset();
}

//==============================================================================
void ClapAdapter::applyEvent (const clap_event_header& event)
{
    // The size is checked before the cast below, so a truncated event is not read beyond its end:
    // 56 bytes are needed to include the value.
    if (event.space_id != CLAP_CORE_EVENT_SPACE_ID || event.type != CLAP_EVENT_PARAM_VALUE
        || event.size < sizeof (clap_event_param_value))
        return;

    const auto& change = reinterpret_cast<const clap_event_param_value&> (event);
    const auto* entry = params.find (change.param_id);

    if (entry == nullptr)
        return;

    const auto normalised = ClapParameters::toNormalised (*entry, change.value);
    // Notifying the listeners calls back into audioProcessorParameterChanged() on this thread,
    // where queueEvent() sees the guard and drops the echo. Being per thread, the guard does not
    // suppress a change the user makes in the editor at the same moment.
    const juce::ScopedValueSetter<bool> echoGuard (applyingHostValue, true);
    entry->parameter->setValue (normalised);
    entry->parameter->sendValueChangedMessageToListeners (normalised);
}

void ClapAdapter::runProcessor (float* const* channelData, int numSamples)
{
    if (numSamples <= 0)
        return;

    // The buffer object refers to the given channels without copying, so the processor writes its
    // result directly into them.
    juce::AudioBuffer<float> view (channelData, channels, numSamples);

    if (processor->isSuspended())
        view.clear();
    else
        processor->processBlock (view, noMidi);
}

clap_process_status ClapAdapter::process (const clap_process& p)
{
    if (! active)
        return CLAP_PROCESS_ERROR;

    juce::ScopedNoDenormals noDenormals;
    // Makes requestFlush() return early for changes made during the block; drainTo() at the end
    // delivers them.
    const juce::ScopedValueSetter<bool> inCallback (insideAudioCallback, true);
    const int frames = (int) p.frames_count;

    auto* out = p.audio_outputs_count > 0 ? p.audio_outputs : nullptr;
    const auto* in = p.audio_inputs_count > 0 ? p.audio_inputs : nullptr;
    const int outChannels = out != nullptr && out->data32 != nullptr ? (int) out->channel_count : 0;
    const int inChannels = in != nullptr && in->data32 != nullptr ? (int) in->channel_count : 0;

    // Work in the host's output buffers when they match our layout; otherwise in our own.
    const bool inPlace = outChannels == channels && frames <= maxBlock;
    // A stereo processor with a mono host output does not match, so it works in scratch and the
    // result is copied out below.
    float* work[2] {};

    for (int ch = 0; ch < channels; ++ch)
        work[ch] = inPlace ? out->data32[ch] : scratch.getWritePointer (ch);

    // Scratch holds maxBlock frames. With 2000 frames and a maxBlock of 512, 512 are processed
    // here and the other 1488 are cleared in the output.
    const int workFrames = inPlace ? frames : juce::jmin (frames, maxBlock);

    for (int ch = 0; ch < channels; ++ch)
    {
        // A mono input feeds both channels of a stereo processor, input channels beyond ours are
        // ignored, and a missing input becomes silence.
        const float* source = inChannels > 0 ? in->data32[juce::jmin (ch, inChannels - 1)] : nullptr;

        if (source == nullptr)
            juce::FloatVectorOperations::clear (work[ch], workFrames);
        else if (source != work[ch])
            juce::FloatVectorOperations::copy (work[ch], source, workFrames);
    }

    const auto* events = p.in_events;
    const uint32_t eventCount = events != nullptr && events->get != nullptr && events->size != nullptr
                                  ? events->size (events) : 0;

    // Done before processBlock, which may ask the play head for this block's position.
    playHead.update (p.transport);

    {
        const juce::ScopedLock lock (processor->getCallbackLock());

        // As in the VST3 build, the block's changes all apply at its start (the last value of a
        // parameter wins) and the processor sees the host's block whole: its meters, its
        // smoothing and its chassis slot all work per block, and a block cut at every event
        // would publish only its last piece to the neighbours.
        for (uint32_t i = 0; i < eventCount; ++i)
            if (const auto* e = events->get (events, i))
                applyEvent (*e);

        runProcessor (work, workFrames);
    }

    if (! inPlace)
    {
        for (int ch = 0; ch < outChannels; ++ch)
        {
            if (out->data32[ch] == nullptr)
                continue;

            // The last processed channel repeats for further outputs: a mono processor with a
            // stereo output puts the same signal on both sides.
            juce::FloatVectorOperations::copy (out->data32[ch], work[juce::jmin (ch, channels - 1)], workFrames);

            if (frames > workFrames)
                juce::FloatVectorOperations::clear (out->data32[ch] + workFrames, frames - workFrames);
        }
    }

    // Resets whatever the host left in the mask, since no check for constant channels is made
    // here.
    if (out != nullptr)
        out->constant_mask = 0;

    // Comes after processing, so parameter changes the processor made during this block leave with
    // it.
    outgoing.drainTo (p.out_events);
    return CLAP_PROCESS_CONTINUE;
}

void ClapAdapter::flush (const clap_input_events* in, const clap_output_events* out)
{
    // The events queued so far leave through this call's own output list, so a further flush
    // request would be needless.
    const juce::ScopedValueSetter<bool> inCallback (insideAudioCallback, true);

    if (in != nullptr && in->size != nullptr && in->get != nullptr)
    {
        const auto count = in->size (in);

        for (uint32_t i = 0; i < count; ++i)
            if (const auto* e = in->get (in, i))
                applyEvent (*e);
    }

    outgoing.drainTo (out);
}

//==============================================================================
bool ClapAdapter::canUseChannelCount (int channelCount) const
{
    if (channelCount != 1 && channelCount != 2)
        return false;

    // Input and output get the same channel set, so a processor that accepts only mono in and
    // stereo out fits neither count.
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channelSetFor (channelCount));
    layout.outputBuses.add (channelSetFor (channelCount));
    return processor->checkBusesLayoutSupported (layout);
}

bool ClapAdapter::selectChannelCount (int channelCount)
{
    // Refused while active, because the processor was prepared for the present layout and
    // process() reads channels without a lock.
    if (active || ! canUseChannelCount (channelCount))
        return false;

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channelSetFor (channelCount));
    layout.outputBuses.add (channelSetFor (channelCount));

    if (! processor->setBusesLayout (layout))
        return false;

    // Updated only after the processor accepted the layout, so the buffer built in runProcessor()
    // keeps the channel count the processor expects.
    channels = channelCount;
    return true;
}

juce::String ClapAdapter::busName (bool isInput) const
{
    if (auto* bus = processor->getBus (isInput, 0))
        return bus->getName();

    return isInput ? "Input" : "Output";
}

//==============================================================================
bool ClapAdapter::saveState (const clap_ostream& stream)
{
    if (stream.write == nullptr)
        return false;

    juce::MemoryBlock block;
    // The block is filled by reference and read right below, so this relies on the call returning
    // only after the message thread has finished.
    runOnMessageThread ([&] { processor->getStateInformation (block); });

    const auto* data = static_cast<const char*> (block.getData());
    uint64_t written = 0;

    while (written < block.getSize())
    {
        const auto n = stream.write (&stream, data + written, block.getSize() - written);

        // Hosts may take the data in pieces: 10000 bytes can go as 4096, 4096 and 1808. A count of
        // 0 is a failure too, as the loop would otherwise never end.
        if (n <= 0)
            return false;

        written += (uint64_t) n;
    }

    return true;
}

bool ClapAdapter::loadState (const clap_istream& stream)
{
    if (stream.read == nullptr)
        return false;

    juce::MemoryOutputStream bytes;
    char chunk[4096];

    for (;;)
    {
        const auto n = stream.read (&stream, chunk, sizeof (chunk));

        if (n < 0)
            return false;

        if (n == 0)
            break;

        // Limits the copy to the chunk's size, should the stream report more bytes than it was
        // asked for.
        bytes.write (chunk, (size_t) juce::jmin<int64_t> (n, (int64_t) sizeof (chunk)));

        // Checked after each chunk, so an endless stream is cut off at most 4096 bytes past the
        // limit.
        if ((int64_t) bytes.getDataSize() > maxStateBytes)
            return false;
    }

    if (bytes.getDataSize() == 0)
        return false;

    // The restore moves the parameter tree, whose listeners (the editor's among them) live on
    // the message thread.
    bool applied = false;

    runOnMessageThread ([&]
    {
        // Unlike applyingHostValue, this is shared between threads, so queueEvent() drops changes
        // from any thread while the restore runs. The rescan below makes the host read the new
        // values instead.
        restoringState = true;
        applied = restoreState (bytes.getData(), (int) bytes.getDataSize());
        restoringState = false;
    });

    // The host warns the user when a preset did not apply; it must not hear success then.
    if (! applied)
        return false;

    // The restore moved parameters without telling the host value by value.
    if (hostParams != nullptr && hostParams->rescan != nullptr)
        hostParams->rescan (host, CLAP_PARAM_RESCAN_VALUES | CLAP_PARAM_RESCAN_TEXT);

    return true;
}

uint32_t ClapAdapter::tail() const
{
    // The framework states the tail in seconds; CLAP counts samples at the active rate.
    constexpr double endless = (double) std::numeric_limits<int32_t>::max();
    const double seconds = processor->getTailLengthSeconds();
    // Before the processor has been given a rate, 48000 stands in. A tail of 2 seconds then gives
    // 96000 samples.
    const double rate = processor->getSampleRate() > 0.0 ? processor->getSampleRate() : 48000.0;

    if (std::isnan (seconds) || seconds <= 0.0)
        return 0;

    // An infinite tail becomes INT32_MAX, CLAP's mark for endless. Taking the minimum first also
    // keeps the conversion to an integer within range.
    return (uint32_t) std::min (endless, std::round (seconds * rate));
}

bool ClapAdapter::restoreState (const void* data, int size)
{
    // A processor with this interface can report that the data did not apply. The plain JUCE call
    // returns nothing, so the path below counts as success.
    if (auto* loading = dynamic_cast<StateLoading*> (processor.get()))
        return loading->loadStateBlock (data, size);

    processor->setStateInformation (data, size);
    return true;
}

void ClapAdapter::trackInfoChanged()
{
    if (hostTrackInfo == nullptr || hostTrackInfo->get == nullptr)
        return;

    clap_track_info info {};

    if (! hostTrackInfo->get (host, &info))
        return;

    juce::AudioProcessor::TrackProperties properties;

    // The length is bounded by the array, so a name that fills all 256 bytes without a terminator
    // is not read past its end.
    if ((info.flags & CLAP_TRACK_INFO_HAS_TRACK_NAME) != 0)
        properties.name = juce::String::fromUTF8 (info.name, (int) strnlen (info.name, sizeof (info.name)));

    if ((info.flags & CLAP_TRACK_INFO_HAS_TRACK_COLOR) != 0)
        properties.colour = juce::Colour (info.color.red, info.color.green, info.color.blue, info.color.alpha);

    processor->updateTrackProperties (properties);
}

//==============================================================================
void ClapAdapter::onMainThread()
{
    // The latency may have returned to the announced value, say from 64 to 128 and back, before
    // this call ran; a restart would then interrupt the audio for nothing.
    if (latencyDirty.load() && processor->getLatencySamples() == reportedLatency)
        latencyDirty = false;

    if (latencyDirty.load())
    {
        // The flag stays raised in this branch until activate() clears it, so further latency
        // changes do not request more callbacks in the meantime.
        if (active)
        {
            // CLAP allows a new latency only during activation; ask the host to restart us.
            host->request_restart (host);
        }
        else
        {
            // Inactive: the next activation compares and announces it, the only time CLAP
            // accepts the announcement.
            latencyDirty = false;
        }
    }

    // The flag is cleared before the host is told, so a change that arrives during the rescan
    // raises it again and is not lost.
    if (parameterInfoDirty.exchange (false) && hostParams != nullptr && hostParams->rescan != nullptr)
        hostParams->rescan (host, CLAP_PARAM_RESCAN_VALUES | CLAP_PARAM_RESCAN_TEXT | CLAP_PARAM_RESCAN_INFO);

    if (stateDirty.exchange (false) && hostState != nullptr && hostState->mark_dirty != nullptr)
        hostState->mark_dirty (host);
}

void ClapAdapter::requestMainThreadCallback()
{
    if (host->request_callback != nullptr)
        host->request_callback (host);
}

void ClapAdapter::requestFlush()
{
    // CLAP does not allow a flush request on the audio thread, and process() and flush() drain the
    // queue before they return anyway.
    if (insideAudioCallback)
        return;

    if (hostParams != nullptr && hostParams->request_flush != nullptr)
        hostParams->request_flush (host);
}

void ClapAdapter::queueEvent (uint16_t type, int index, float normalised)
{
    // Host values and restored state are already known to the host or covered by a rescan, so
    // neither may come back as a user's change.
    if (applyingHostValue || restoringState.load())
        return;

    const auto* entry = params.at ((uint32_t) index);

    if (entry == nullptr)
        return;

    // The end of a gesture whose begin found the queue full is dropped with it.
    auto& beginRefused = refusedGestureBegins[(size_t) index];

    // Reads and clears the flag in one step, and only for an end event, so the next gesture on
    // this parameter starts afresh.
    if (type == CLAP_EVENT_PARAM_GESTURE_END && beginRefused.exchange (false))
        return;

    // The processor speaks in normalised values while CLAP expects the parameter's own range.
    // Gesture events carry no value, so they get 0.
    const auto value = type == CLAP_EVENT_PARAM_VALUE ? ClapParameters::toPlain (*entry, normalised) : 0.0;
    const auto queued = outgoing.push ({ type, entry->id, value });

    // A begin that was queued also clears a flag left by an earlier refusal, so its own end will
    // go out.
    if (type == CLAP_EVENT_PARAM_GESTURE_BEGIN)
        beginRefused = ! queued;

    if (queued)
        requestFlush();
}

void ClapAdapter::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue)
{
    queueEvent (CLAP_EVENT_PARAM_VALUE, index, newValue);
}

void ClapAdapter::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    queueEvent (CLAP_EVENT_PARAM_GESTURE_BEGIN, index, 0.0f);
}

void ClapAdapter::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    queueEvent (CLAP_EVENT_PARAM_GESTURE_END, index, 0.0f);
}

void ClapAdapter::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    bool needsCallback = false;

    // The exchange returns the previous state, so only the change that raises the flag asks for a
    // callback. Two latency changes before the main thread runs cost one request, and
    // onMainThread() reads the latest value.
    if (details.latencyChanged)
        needsCallback = ! latencyDirty.exchange (true);

    if (details.parameterInfoChanged)
        needsCallback |= ! parameterInfoDirty.exchange (true);

    if (details.nonParameterStateChanged)
        needsCallback |= ! stateDirty.exchange (true);

    if (needsCallback)
        requestMainThreadCallback();
}

//==============================================================================
bool ClapAdapter::createEditor()
{
    return callOnMessageThread ([this]
    {
        // A second request keeps the open editor and still reports success.
        if (editor != nullptr)
            return true;

        auto created = std::make_unique<ClapEditorHost> (*processor, [this] (uint32_t w, uint32_t h) { requestEditorResize (w, h); });

        // The wrapper exists even if the processor offers no editor; returning here destroys it
        // and leaves the member null, so a later attempt starts clean.
        if (created->getEditor() == nullptr)
            return false;

        editor = std::move (created);
        return true;
    });
}

void ClapAdapter::destroyEditor()
{
    runOnMessageThread ([this] { closeEditor(); });
}

void ClapAdapter::closeEditor()
{
    if (editor == nullptr)
        return;

    // Parts of the framework's editor post callbacks that hold plain pointers to themselves
    // (its X11 embedding does on every configure event): what is queued runs while they live.
    deliverQueuedMessages();
    editor.reset();
}

void ClapAdapter::requestEditorResize (uint32_t width, uint32_t height)
{
    if (hostGui != nullptr && hostGui->request_resize != nullptr)
        hostGui->request_resize (host, width, height);
}
} // namespace jx::clap
