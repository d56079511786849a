#pragma once

#include "tests/support/PluginRegistry.h"

namespace jx::test
{
/**
    One registered plug-in as its page sees it, for the page tests that run outside the program:
    name, displayName, tag, servedDir, conformanceFile, the parameters in host order as the
    editor's relays expose them ({id, name, label, index, relay: slider|toggle|combo, start, end,
    interval, skew, default, choices}), the factory presets ({name, values: [[id, value]...]}) and
    the parameters a preset leaves alone (presetKeepList). Values are plain, a choice's are indices.
*/
juce::var describePlugin (const RegisteredPlugin& plugin);
} // namespace jx::test
