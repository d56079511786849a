#pragma once

#include "tests/support/PluginRegistry.h"

namespace jx::test
{
/**
    One registered plug-in as its page sees it (jx::describeForPage: parameters, presets,
    presetKeepList), for the page tests that run outside the program, with its name, displayName,
    tag, testOnly, servedDir and conformanceFile.
*/
juce::var describePlugin (const RegisteredPlugin& plugin);
} // namespace jx::test
