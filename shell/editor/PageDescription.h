#pragma once

#include "FactoryPreset.h"

namespace jx
{
/** The build writes the page with its description beside the served files under this name (the
    page tests serve it; it opens as a file in a plain browser). */
inline constexpr const char* describedPageName = "described.html";

/**
    The plug-in as its page needs to know it, so no page restates it: the parameters in host order
    as the editor's relays expose them ({id, name, label, index, relay: slider|toggle|combo, start,
    end, interval, skew, default, choices}), the factory presets ({name, values: [[id, value]...]})
    and the parameters a preset leaves alone (presetKeepList). Values are plain, a choice's are
    indices.
*/
juce::var describeForPage (juce::AudioProcessorValueTreeState& tree, const PresetTable& presets,
                           const juce::StringArray& presetKeepList);

/**
    The page markup with the description written in as an inline script,
    `<script>window.jxPluginDescription = {...};</script>`, in front of the page's first script (else at
    the end), so the page reads it before its own code, in the editor and as a file alike. The
    script is ASCII-only like everything the page is served and cannot end early.
*/
std::string withPageDescription (const std::string& markup, const juce::var& description);
} // namespace jx
