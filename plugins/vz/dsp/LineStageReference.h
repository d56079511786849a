#pragma once

#include "plugins/vz/dsp/LineStage.h"

#include <array>

namespace jx::vz
{
/**
    The dry signal as mixes and the delta monitor need it: the line stage's 4x filters delay
    what it plays by about a sample, so an unfiltered dry copy would comb against it. Each
    channel goes through the stage's linear twin, blended with the plain copy by the share of
    the output the line stage plays (which glides while a crossfade turns it on or off).

    Nobody needs the reference while the dry signal is not heard: `skip` keeps only the last
    samples, and the next `process` starts the filters over on them (their memory is far
    shorter), so no time is spent on filters that nobody hears.
*/
class LineStageReference
{
public:
    static constexpr int maxChannels = 2;
    static constexpr int primingLength = 128;

    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    /** Channels in place; share[k] is the line stage's share of the output at sample k. */
    void process (float* const* channels, int numChannels, int numSamples, const double* share) noexcept;

    /** The block is not needed as a reference: remember its end for a later start. */
    void skip (const float* const* channels, int numChannels, int numSamples) noexcept;

private:
    void remember (int channel, float x) noexcept;
    void prime (int numChannels) noexcept;

    std::array<LineStageDelay, maxChannels> delays {};
    std::array<std::array<float, primingLength>, maxChannels> recent {};
    int recentEnd = 0;
    int skipped = 0;   // samples since the last process, up to primingLength
};
} // namespace jx::vz
