#pragma once

#include "ClapAbi.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace jx::clap
{
/** The id a host sees for a parameter: a hash of its ID string, the same number the framework's
    VST3 client gives it, so it survives builds and reorderings. */
clap_id parameterIdFor (const juce::String& parameterId) noexcept;

/**
    The processor's parameters as CLAP sees them: stable ids; stepped parameters in plain values
    over their own range, continuous ones in the framework's normalised 0..1 (the VST3 build's
    values). Built once; lookups are lock-free and allocation-free, so the audio thread may use
    them.
*/
class ClapParameters
{
public:
    struct Entry
    {
        clap_id id;
        juce::AudioProcessorParameter* parameter;
        juce::NormalisableRange<float> range;   // the host's value domain: 0..1 unless stepped
    };

    explicit ClapParameters (juce::AudioProcessor& processor);

    uint32_t size() const noexcept { return (uint32_t) entries.size(); }
    const Entry* at (uint32_t index) const noexcept { return index < entries.size() ? &entries[index] : nullptr; }
    const Entry* find (clap_id id) const noexcept;
    const Entry* find (const juce::AudioProcessorParameter& parameter) const noexcept;

    bool fillInfo (uint32_t index, clap_param_info& info) const noexcept;

    static double toPlain (const Entry& entry, float normalised) noexcept;
    static float toNormalised (const Entry& entry, double plain) noexcept;

    static double currentPlainValue (const Entry& entry) noexcept;
    static juce::String toText (const Entry& entry, double plain);
    static std::optional<double> fromText (const Entry& entry, const juce::String& text);

private:
    std::vector<Entry> entries;                      // processor order
    std::vector<std::pair<clap_id, size_t>> byId;    // sorted by id
};

/** Copies text into a fixed C buffer, cut at a character boundary and zero-terminated. */
void copyText (const juce::String& text, char* destination, size_t capacity) noexcept;
} // namespace jx::clap
