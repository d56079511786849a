#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <vector>

namespace jx
{
/** Which of a processor's parameters a curve depends on. */
struct ParameterSelection
{
    std::vector<juce::String> prefixes;     // an ID starting with one of these belongs
    std::vector<juce::String> exactIds {};  // and so does an ID equal to one of these
    bool mixIds = true;                     // the hash also takes each ID's characters
};

/**
    A 64-bit fingerprint of the present values of some of a processor's ranged parameters: two
    equal fingerprints mean the curve those parameters shape has not moved. The parameters are
    picked once, at construction (a processor's parameter list never changes afterwards); each
    value is read through its parameter's atomic getter, so any thread may compute it.
*/
class ParameterHash
{
public:
    ParameterHash (const juce::AudioProcessor& processor, const ParameterSelection& selection);

    std::uint64_t compute() const noexcept;

    int numParameters() const noexcept { return (int) parameters.size(); }

private:
    struct Entry
    {
        const juce::RangedAudioParameter* parameter;
        std::vector<juce::juce_wchar> idCodePoints;   // empty when IDs are not mixed in
    };

    std::vector<Entry> parameters;   // in the processor's parameter order
};
} // namespace jx
