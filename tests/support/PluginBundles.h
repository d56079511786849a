#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace jx::test
{
/** One registered plug-in as its built bundles show it, for programs that load the bundles as
    a host does. Such a program carries the framework's hosting flavour, so it cannot link the
    plug-ins themselves (they carry the plug-in flavour): this table holds none of their code. */
struct PluginBundle
{
    std::string name;                   // the registration name, as in RegisteredPlugin
    juce::String displayName;           // "JX FET"
    bool testOnly = false;
    juce::String vst3Path;              // the library inside the VST3 bundle; empty without one
    juce::String clapPath;              // empty without a CLAP bundle
    juce::File conformanceFile;         // tests/<name>/conformance.json
};

/** Every registered plug-in's bundles, in registration order (link <registry>_bundles). */
const std::vector<PluginBundle>& registeredBundles();
} // namespace jx::test
