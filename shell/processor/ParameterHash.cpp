/*
 * Turns the present values of chosen parameters into one 64-bit number, so that a change shows up
 * by comparing two results. The constructor does the matching and the allocating once; compute
 * then only walks the stored entries.
 */
#include "ParameterHash.h"

#include <algorithm>
#include <bit>

namespace jx
{
namespace
{
constexpr std::uint64_t hashStart = 0x14650FB0739D0383ull;
constexpr std::uint64_t hashPrime = 0x100000001B3ull;

bool isSelected (const juce::String& id, const ParameterSelection& selection)
{
    for (const auto& prefix : selection.prefixes)
        if (id.startsWith (prefix))
            return true;

    return std::find (selection.exactIds.begin(), selection.exactIds.end(), id) != selection.exactIds.end();
}
} // namespace

ParameterHash::ParameterHash (const juce::AudioProcessor& processor, const ParameterSelection& selection)
{
    for (auto* parameter : processor.getParameters())
    {
        const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter);
        // Parameters that are not ranged are passed over; the null test must come first because
        // the ID is read through the pointer.
        if (ranged == nullptr || ! isSelected (ranged->getParameterID(), selection))
            continue;

        Entry entry { ranged, {} };
        if (selection.mixIds)
            for (auto c = ranged->getParameterID().getCharPointer(); ! c.isEmpty();)
                entry.idCodePoints.push_back (c.getAndAdvance());
        parameters.push_back (std::move (entry));
    }
}

std::uint64_t ParameterHash::compute() const noexcept
{
    auto hash = hashStart;
    for (const auto& entry : parameters)
    {
        // The value's bits are hashed, so 0.0 and -0.0 differ; multiplying after each XOR makes
        // the order of the values count.
        hash ^= std::bit_cast<std::uint32_t> (entry.parameter->getValue());
        hash *= hashPrime;
        for (auto c : entry.idCodePoints)
        {
            hash ^= (std::uint32_t) c;
            hash *= hashPrime;
        }
    }
    return hash;
}
} // namespace jx
