#pragma once

#include "shell/dsp/AntiAliasLanes.h"
#include "shell/dsp/LinearRamp.h"
#include "shell/dsp/SimdPath.h"

#include <algorithm>
#include <array>

namespace jx::kiv
{
/**
    What the delta monitor subtracts. With the tubes in, each of the two valve sections runs a
    2x path whose anti-alias filters delay and phase-shift the wet signal; a plain dry copy would
    then leave a large residue even with a neutral EQ. This runs the dry copy through the same
    two 2x paths with the valves left out, so only what the circuit itself adds is heard. When
    the tubes are switched, it glides between the filtered and the plain copy as the engine's
    own crossfade does.
*/
class DeltaReference
{
public:
    void prepare (double sampleRate, double fadeSeconds) noexcept;

    /** The instruction set of the stereo lanes (from prepare: the widest the processor runs);
        a path the processor lacks falls back to the baseline. Both give the same bits. */
    void setSimdPath (SimdPath path) noexcept;

    /** Channels 0..numChannels-1 (at most two) of the block, in place. */
    void processChannels (float* const* block, int numSamples, int numChannels, bool colourOn) noexcept;

    /** For blocks nobody hears the reference of: keeps their last samples and the glide between
        the copies going, but filters nothing. The next process starts its filters over on those
        samples, which leaves them where running all along would have (to far below rounding of
        the block's samples: their memory is much shorter than what is kept). */
    void skipChannels (const float* const* block, int numSamples, int numChannels, bool colourOn) noexcept;

    /** The same for a buffer type with channel pointers (the framework's audio buffer). */
    template <typename Buffer>
    void process (Buffer& block, int numSamples, int numChannels, bool colourOn) noexcept
    {
        processChannels (block.getArrayOfWritePointers(), numSamples, std::min (numChannels, block.getNumChannels()), colourOn);
    }

    template <typename Buffer>
    void skip (const Buffer& block, int numSamples, int numChannels, bool colourOn) noexcept
    {
        skipChannels (block.getArrayOfReadPointers(), numSamples, std::min (numChannels, block.getNumChannels()), colourOn);
    }

    static constexpr int primingLength = 256;

    // Four filter lanes: the program section of each channel, then the mid section of each.
    using Cascade = AntiAliasLanes<4>;

private:
    void processStereo (float* left, float* right, int numSamples, bool blend) noexcept;
    void prime (int channels) noexcept;
    [[nodiscard]] double twiceThrough (int lane, double x) noexcept;

    Cascade up {}, down {};
    SimdPath simdPath = SimdPath::baseline;
    std::array<std::array<float, primingLength>, 2> recent {};   // a ring of the last samples
    int recentEnd = 0;
    int skipped = 0;   // samples since the last process, up to primingLength
    BasicLinearRamp<double> filteredShare;
};
} // namespace jx::kiv
