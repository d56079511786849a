#pragma once

#include "shell/dsp/FractionalDelay.h"
#include "shell/dsp/LinearRamp.h"

#include <algorithm>
#include <array>
#include <vector>

namespace jx
{
/**
    The dry/wet mix of up to two channels: the dry block goes in before the engines run and is
    mixed back, delayed by the engines' latency, with the processed one. The gains move over
    50 ms (dry 1 - w, wet w); the arithmetic is the framework's dry/wet mixer's with its
    allpass delay line, bit for bit.
*/
class WetDryMix
{
public:
    static constexpr int maximumChannels = 2;

    /** Sizes for blocks up to maximumBlockSize; the gains start at wetProportion (0..1). Not for
        the audio thread. */
    void prepare (double rate, int maximumBlockSize, float latencySamples, float wetProportion);

    /** The delayed dry signal cleared and the gains standing at their targets; no allocation. */
    void reset() noexcept;

    void pushDry (const float* const* channels, int numChannels, int numSamples) noexcept;

    /** wetProportion 0..1 (held there). */
    void mixWet (float* const* channels, int numChannels, int numSamples, float wetProportion) noexcept;

    /** The same for a buffer type with channel pointers (the framework's audio buffer). */
    template <typename Buffer>
    void pushDry (const Buffer& block) noexcept
    {
        pushDry (block.getArrayOfReadPointers(), block.getNumChannels(), block.getNumSamples());
    }

    template <typename Buffer>
    void mixWet (Buffer& block, float wetProportion) noexcept
    {
        mixWet (block.getArrayOfWritePointers(), block.getNumChannels(), block.getNumSamples(), wetProportion);
    }

private:
    FractionalDelay dryDelay;
    std::array<std::vector<float>, maximumChannels> delayed;
    LinearRamp dryGain, wetGain;
    int maximumSamples = 0;
};
} // namespace jx
