#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace jx
{
/** One factory preset: a name and (parameter ID, plain value) pairs applied in order. */
struct FactoryPreset
{
    juce::String name;
    std::vector<std::pair<juce::String, float>> values;
};

using PresetTable = std::vector<FactoryPreset>;

/** The parameters most unit plug-ins keep when a preset is applied. */
const juce::StringArray& defaultPresetKeepList();

/**
    Applies preset `index` of `presets`: every parameter outside `keep` goes back to its default,
    then the preset's pairs are set (IDs the processor lacks are skipped). An index outside the
    table changes nothing.

    The values change together under the processor's callback lock, so no audio block sees half a
    preset; the host hears about them only after the lock is released, one change gesture per
    changed parameter, because a host may synchronise inside its edit callback.
*/
void applyFactoryPreset (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& tree,
                         const PresetTable& presets, int index, const juce::StringArray& keep);
} // namespace jx
