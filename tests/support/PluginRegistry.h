#pragma once

#include "shell/editor/FactoryPreset.h"

namespace jx::test
{
/** One plug-in as the build registered it (jx_add_plugin), with everything the suites that run
    over every plug-in need: its processor with its editor, its bundles, its page and the
    expectations in tests/<name>/conformance.json. */
struct RegisteredPlugin
{
    std::string name;                   // "fet": the registration name, also the test-name suffix
    juce::String displayName;           // "JX FET"
    juce::String tag;                   // the page's element, "jx-fet"
    bool testOnly = false;
    juce::AudioProcessor* (*create)() = nullptr;   // the processor with its editor, as hosts get it
    const PresetTable* (*presets)() = nullptr;     // its editor's factory presets; null: none
    juce::String vst3Path;              // the library inside the VST3 bundle; empty without one
    juce::String clapPath;              // empty without a CLAP bundle
    juce::File conformanceFile;
    juce::File servedDir;               // the page's served files as the editor embeds them
};

/** Every registered plug-in, in registration order. */
const std::vector<RegisteredPlugin>& registeredPlugins();

/** The registered plug-in of that name; fails the calling test when there is none. */
const RegisteredPlugin* findRegisteredPlugin (const std::string& name);
} // namespace jx::test
