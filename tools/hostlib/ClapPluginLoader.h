#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace jx::host
{
/**
    Loads the first plug-in of a CLAP file (dlopen, clap_entry, the plug-in factory) and wraps it
    as a framework plug-in instance, so the test host drives CLAP and VST3 plug-ins alike.
    Returns null and sets `error` when the file is not a usable CLAP plug-in.
*/
std::unique_ptr<juce::AudioPluginInstance> loadClapPlugin (const juce::File& file,
                                                           double sampleRate,
                                                           int maximumBlockSize,
                                                           juce::String& error);

/** What a CLAP plug-in has asked of the loader's host so far (all zero for other instances). */
struct ClapHostActivity
{
    int latencyChanged = 0;        // clap_host_latency.changed calls
    int markDirty = 0;             // clap_host_state.mark_dirty calls
    int parameterRescans = 0;      // clap_host_params.rescan calls
    int trackInfoQueries = 0;      // clap_host_track_info.get calls
    bool restartRequested = false;
    bool lastStateLoadAccepted = false;   // what the plug-in's state load returned last
    bool editorAttached = false;          // the plug-in's view accepted our window as parent
    int timers = 0;                       // timers the plug-in holds with us
    int fds = 0;                          // file descriptors the plug-in watches through us
    int timerCallbacks = 0;
};

ClapHostActivity clapHostActivity (const juce::AudioPluginInstance& instance);
} // namespace jx::host
