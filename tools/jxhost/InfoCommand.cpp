/*
 * Reports what a host can learn about one plug-in: its identity, main buses, layouts, latency and
 * parameters. runInfo checks the arguments and loads the instance, gatherInfo exercises it and
 * copies the findings into a plain PluginInfo, and toText or toJson formats that without touching
 * the plug-in again.
 */
#include "CommandLine.h"
#include "CommandSupport.h"
#include "ParameterReport.h"

namespace jx::host
{
namespace
{
struct LayoutProbe
{
    // Points at a string literal, so nothing here owns or frees it.
    const char* name;
    juce::AudioChannelSet input, output;
};

struct PluginInfo
{
    juce::String name, vendor, version, format, file;
    juce::String inputBus, outputBus;
    juce::StringArray acceptedLayouts, refusedLayouts;
    // Stays 0 when the instance can be prepared in neither stereo nor mono.
    int latency = 0;
    double sampleRate = 48000.0;
    std::vector<ParameterReport> parameters;
};

// The order matters: the layout probes ask the instance to change its buses, so they run before
// prepareInstance, which sets its own channel counts. Stereo is tried first and mono only if that
// is refused; resources are released once the parameters have been read.
PluginInfo gatherInfo (juce::AudioPluginInstance& instance)
{
    PluginInfo info;
    const auto description = instance.getPluginDescription();
    info.name = instance.getName();
    info.vendor = description.manufacturerName;
    info.version = description.version;
    info.format = formatName (instance);
    info.file = description.fileOrIdentifier;

    // A plug-in without an input or output bus gives null here and leaves that name empty.
    if (auto* bus = instance.getBus (true, 0))  info.inputBus = bus->getName();
    if (auto* bus = instance.getBus (false, 0)) info.outputBus = bus->getName();

    const LayoutProbe probes[] = {
        { "mono", juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono() },
        { "stereo", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo() },
        { "mono-to-stereo", juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo() },
        { "stereo-to-mono", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono() },
    };

    for (const auto& probe : probes)
        (tryBusesLayout (instance, probe.input, probe.output) ? info.acceptedLayouts : info.refusedLayouts).add (probe.name);

    // Latency as a host sees it once the plug-in runs.
    if (prepareInstance (instance, 2, info.sampleRate, 512) || prepareInstance (instance, 1, info.sampleRate, 512))
        info.latency = instance.getLatencySamples();

    info.parameters = describeParameters (instance);
    instance.releaseResources();
    return info;
}

juce::String toText (const PluginInfo& info)
{
    juce::String text;
    text << "name:     " << info.name << "\n"
         << "vendor:   " << info.vendor << "\n"
         << "version:  " << info.version << "\n"
         << "format:   " << info.format << "\n"
         << "file:     " << info.file << "\n"
         << "buses:    in \"" << info.inputBus << "\", out \"" << info.outputBus << "\"\n"
         << "layouts:  " << info.acceptedLayouts.joinIntoString (", ")
         << (info.refusedLayouts.isEmpty() ? juce::String() : " (refused: " + info.refusedLayouts.joinIntoString (", ") + ")") << "\n"
         << "latency:  " << info.latency << " samples at " << juce::String (info.sampleRate, 0) << " Hz\n"
         << "parameters (" << (int) info.parameters.size() << "):\n"
         << formatParameterTable (info.parameters);
    return text;
}

juce::String toJson (const PluginInfo& info)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("name", info.name);
    object->setProperty ("vendor", info.vendor);
    object->setProperty ("version", info.version);
    object->setProperty ("format", info.format);
    object->setProperty ("file", info.file);

    auto buses = std::make_unique<juce::DynamicObject>();
    buses->setProperty ("input", info.inputBus);
    buses->setProperty ("output", info.outputBus);
    buses->setProperty ("acceptedLayouts", info.acceptedLayouts);
    buses->setProperty ("refusedLayouts", info.refusedLayouts);
    // The var takes over the released object by reference count, so it must not be deleted here.
    object->setProperty ("buses", juce::var (buses.release()));

    object->setProperty ("latencySamples", info.latency);
    object->setProperty ("latencySampleRate", info.sampleRate);
    object->setProperty ("parameters", parametersToJson (info.parameters));
    return juce::JSON::toString (juce::var (object.release())) + "\n";
}
} // namespace

int runInfo (const juce::StringArray& arguments)
{
    const auto line = CommandLine::parse (arguments, {}, { "--json" });

    // The parser accepts --set for every command, so assignments have to be refused here; they get
    // the usage line, as a wrong number of paths does.
    if (line.error.isNotEmpty() || line.positional.size() != 1 || ! line.assignments.isEmpty())
        return fail (line.error.isNotEmpty() ? line.error : "usage: jxhost info <plugin> [--json]", exitUsage);

    auto instance = loadForCommand (line.positional[0], 48000.0, 512);

    // loadForCommand has already printed the reason.
    if (instance == nullptr)
        return exitFailure;

    const auto info = gatherInfo (*instance);
    print (line.has ("--json") ? toJson (info) : toText (info));
    return exitOk;
}
} // namespace jx::host
