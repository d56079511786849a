#pragma once

#include "ClapAbi.h"
#include "ClapMessageLoop.h"
#include "ClapOutgoingEvents.h"
#include "ClapParameters.h"
#include "ClapPlayHead.h"
#include "FrameworkUse.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace jx::clap
{
class ClapEditorHost;

/**
    One CLAP plug-in instance: runs the processor from createPluginFilter() behind the CLAP
    plug-in interface and its extensions. Host calls arrive through the static tables in
    ClapExtensions.cpp; the member functions below do the work.

    Automation: the block is split at the times of incoming parameter events, so each value
    takes effect at its own sample (events at the same time share a split).

    Threads: the processor, its editor and their state changes belong to the framework's message
    thread (see ClapMessageThreadCall.h); host calls from another thread are carried over there.
*/
class ClapAdapter final : private juce::AudioProcessorListener
{
public:
    /** Owns the processor; deletes it on the message thread, whichever thread lets it go. */
    struct MessageThreadDeleter
    {
        void operator() (juce::AudioProcessor*) const;
    };

    using ProcessorPtr = std::unique_ptr<juce::AudioProcessor, MessageThreadDeleter>;

    ClapAdapter (const clap_host* host, const clap_plugin_descriptor* descriptor);
    ~ClapAdapter() override;

    const clap_plugin* plugin() const noexcept { return &clapPlugin; }
    juce::AudioProcessor& getProcessor() noexcept { return *processor; }
    static ClapAdapter* from (const clap_plugin* plugin) noexcept;

    // Core
    bool init();
    bool activate (double sampleRate, uint32_t minFrames, uint32_t maxFrames);
    void deactivate();
    void reset();
    clap_process_status process (const clap_process& process);
    void onMainThread();

    // Audio ports
    int channelCount() const noexcept { return channels; }
    bool canUseChannelCount (int channelCount) const;
    bool selectChannelCount (int channelCount);
    juce::String busName (bool isInput) const;

    // Parameters
    const ClapParameters& parameters() const noexcept { return params; }
    void flush (const clap_input_events* in, const clap_output_events* out);

    // State, latency, track
    bool saveState (const clap_ostream& stream);
    bool loadState (const clap_istream& stream);
    uint32_t latency() const { return (uint32_t) juce::jmax (0, processor->getLatencySamples()); }
    uint32_t tail() const;
    void trackInfoChanged();

    // Editor
    bool hasEditor() const { return processor->hasEditor(); }
    bool createEditor();
    void destroyEditor();
    ClapEditorHost* editorHost() noexcept { return editor.get(); }
    void requestEditorResize (uint32_t width, uint32_t height);

    // Event loop
    void onFd (int fd)                    { messageLoop->onFd (fd); }
    void onTimer (clap_id timerId)        { messageLoop->onTimer (host, timerId); }

private:
    /** Message thread: delivers what is queued for the editor, then deletes it. */
    void closeEditor();

    /** Applies a state block; false when the processor refused it. */
    bool restoreState (const void* data, int size);

    template <typename Extension>
    const Extension* hostExtension (const char* id) const
    {
        return host->get_extension != nullptr ? static_cast<const Extension*> (host->get_extension (host, id)) : nullptr;
    }

    void applyEvent (const clap_event_header& event);
    void runProcessor (float* const* channelData, int numSamples);
    void requestFlush();
    void requestMainThreadCallback();

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override;
    void queueEvent (uint16_t type, int index, float normalised);

    const clap_host* host;
    clap_plugin clapPlugin {};

    FrameworkUse frameworkUse;
    juce::SharedResourcePointer<ClapMessageLoop> messageLoop;
    bool drivesMessageLoop = false;

    ProcessorPtr processor;
    ClapParameters params;
    ClapPlayHead playHead;
    OutgoingEvents outgoing;
    std::unique_ptr<std::atomic<bool>[]> refusedGestureBegins;   // per parameter index
    juce::MidiBuffer noMidi;
    juce::AudioBuffer<float> scratch;
    std::unique_ptr<ClapEditorHost> editor;

    const clap_host_params* hostParams = nullptr;
    const clap_host_latency* hostLatency = nullptr;
    const clap_host_state* hostState = nullptr;
    const clap_host_track_info* hostTrackInfo = nullptr;
    const clap_host_gui* hostGui = nullptr;

    int channels = 2;
    int maxBlock = 0;
    bool active = false;
    int reportedLatency = 0;
    std::atomic<bool> restoringState { false };
    std::atomic<bool> latencyDirty { false }, parameterInfoDirty { false }, stateDirty { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClapAdapter)
};
} // namespace jx::clap
