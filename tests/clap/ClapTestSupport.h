#pragma once

#include "shell/clap/ClapAbi.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>
#include <vector>

namespace jx::test
{
/** The test unit's CLAP file. */
juce::File testUnitClap();

/** A chassis namespace of this process only, so parallel test runs never share frames. */
std::string privateChassisNamespace();

/** dlopen of a .clap with clap_entry initialised; closed in the destructor. */
struct RawModule
{
    explicit RawModule (const juce::File& file);
    ~RawModule();

    void* handle = nullptr;
    const clap_plugin_entry* entry = nullptr;
    const clap_plugin_factory* factory = nullptr;
};

/**
    The smallest host: answers only the extensions a test switches on, records what the
    plug-in asks of it and drives one instance through the raw interface.
*/
class RawHost
{
public:
    explicit RawHost (const RawModule& module, bool offerParams = true);
    ~RawHost();

    const clap_plugin* plugin = nullptr;

    template <typename Extension>
    const Extension* extension (const char* id) const
    {
        return static_cast<const Extension*> (plugin->get_extension (plugin, id));
    }

    /** Runs one block of `channels` channels in place; events are (time, param id, plain value). */
    struct ParamChange { uint32_t time; clap_id id; double value; };
    void process (std::vector<std::vector<float>>& audio, const std::vector<ParamChange>& changes = {});

    /** Output events the plug-in sent in the last process or flush. */
    std::vector<clap_event_header> sentEvents;

    int latencyChangedCalls = 0;
    int rescans = 0;

private:
    clap_host host {};
    bool offerParams;
    clap_host_latency latency {};
    clap_host_params params {};
};

/** Plain value of a parameter through the raw interface. */
double rawValue (const RawHost& host, clap_id id);

/** Runs this process's message loop for a while (the test thread is the message thread). */
void pumpMessages (int milliseconds);

/** The CLAP id the plug-in gives a parameter ID string: the same number a VST3 host sees. */
clap_id expectedId (const char* parameterId);
} // namespace jx::test
