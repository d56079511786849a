/*
 * Supplies the fixed input grid of a transfer curve and packs input and output levels into one
 * object for the page.
 */
#include "TransferSweep.h"

namespace jx::transfer
{
std::array<double, numLevels> sweepLevels()
{
    std::array<double, numLevels> levels {};

    // Steps of 2 dB: i = 0 gives -60, i = 30 gives -60 + 60 = 0.
    for (int i = 0; i < numLevels; ++i)
        levels[(size_t) i] = -60.0 + 2.0 * i;

    return levels;
}

juce::var payload (const std::array<double, numLevels>& levelsDb, const std::array<double, numLevels>& outDb,
                   const juce::var& effective)
{
    juce::Array<juce::var> in, out;

    for (int i = 0; i < numLevels; ++i)
    {
        in.add (levelsDb[(size_t) i]);
        out.add (outDb[(size_t) i]);
    }

    juce::DynamicObject::Ptr result (new juce::DynamicObject());
    result->setProperty ("in", in);
    result->setProperty ("out", out);
    result->setProperty ("effective", effective);
    // The var takes its own reference, so the object outlives the local Ptr.
    return juce::var (result.get());
}
} // namespace jx::transfer
