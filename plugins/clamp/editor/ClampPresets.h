#pragma once

#include "shell/editor/FactoryPreset.h"

namespace jx::clamp
{
/** The eight chain presets, shared by every editor instance (built once, on first use). */
const PresetTable& chainPresets();

/** What a chain preset leaves as it was: the usual keep list plus the supply draw and the unit. */
const juce::StringArray& chainPresetKeepList();
} // namespace jx::clamp
