/*
 * Keeps a dry copy in step with the line stage. `process` runs up to two channels through their
 * delays and blends the result in by the share, while `skip` only stores input in a ring. The
 * first `process` after a skip calls `prime`, which replays the stored samples so the filters
 * catch up with the signal. `prepare` comes before both, as it sets the rate.
 */
#include "plugins/vz/dsp/LineStageReference.h"

#include <algorithm>

namespace jx::vz
{
void LineStageReference::prepare (double sampleRate) noexcept
{
    for (auto& d : delays)
        d.prepare (sampleRate);
    reset();
}

void LineStageReference::reset() noexcept
{
    for (auto& d : delays)
        d.clear();
    recent = {};
    recentEnd = skipped = 0;
}

// Writes at the shared position without moving it; `skip` advances it once the channels have their
// sample.
void LineStageReference::remember (int channel, float x) noexcept
{
    recent[(size_t) channel][(size_t) recentEnd] = x;
}

void LineStageReference::skip (const float* const* channels, int numChannels, int numSamples) noexcept
{
    const int c = std::min (numChannels, maxChannels);
    for (int k = std::max (0, numSamples - primingLength); k < numSamples; ++k)
    {
        for (int ch = 0; ch < c; ++ch)
            remember (ch, channels[ch][k]);
        recentEnd = (recentEnd + 1) % primingLength;
    }
    skipped = std::min (skipped + std::max (numSamples, 0), primingLength);
}

// The filters through the skipped samples, oldest first: from where they stood when fewer were
// skipped than are kept (the same as running through), else from rest.
void LineStageReference::prime (int c) noexcept
{
    for (int ch = 0; ch < c; ++ch)
    {
        if (skipped >= primingLength)
            delays[(size_t) ch].clear();
        for (int k = 0; k < skipped; ++k)
        {
            // Oldest first around the ring: with recentEnd 10 and 30 skipped, k = 0 reads slot 108
            // and k = 29 slot 9.
            const int at = (recentEnd - skipped + k + primingLength) % primingLength;
            (void) delays[(size_t) ch].process (recent[(size_t) ch][(size_t) at]);
        }
    }
    skipped = 0;
}

void LineStageReference::process (float* const* channels, int numChannels, int numSamples, const double* share) noexcept
{
    const int c = std::min (numChannels, maxChannels);
    if (skipped > 0)
        prime (c);

    for (int ch = 0; ch < c; ++ch)
    {
        auto& delay = delays[(size_t) ch];
        float* x = channels[ch];
        for (int k = 0; k < numSamples; ++k)
        {
            const double dry = x[k];
            const double s = share[k];
            // Filtered even at share 0, so the state is current when the share starts to rise.
            const double y = delay.process (dry);
            x[k] = s <= 0.0 ? (float) dry : s >= 1.0 ? (float) y : (float) (dry + (y - dry) * s);
        }
    }
}
} // namespace jx::vz
