#include "FractionalDelay.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Built without floating-point contraction, like the per-sample line it must match bit for bit.

namespace jx
{
void FractionalDelay::prepare (Interpolation interpolation, int numChannels, int maximumBlockSize,
                               float delaySamples, int maximumDelay)
{
    kind = interpolation;
    const float delay = std::isnan (delaySamples) ? 0.0f : std::clamp (delaySamples, 0.0f, (float) std::max (0, maximumDelay));
    whole = (int) std::floor (delay);
    fraction = delay - (float) whole;

    if (kind == Interpolation::thiran)
    {
        // The allpass is best behaved with its fraction above the golden ratio's inverse.
        if (fraction < 0.618f && whole >= 1)
        {
            fraction += 1.0f;
            --whole;
        }
        allpassCoefficient = (1.0f - fraction) / (1.0f + fraction);
    }

    maximumSamples = std::max (1, maximumBlockSize);
    channels.assign ((size_t) std::max (1, numChannels), {});
    for (auto& channel : channels)
        channel.past.resize ((size_t) (whole + 1 + maximumSamples));
    reset();
}

void FractionalDelay::reset() noexcept
{
    for (auto& channel : channels)
    {
        std::fill (channel.past.begin(), channel.past.end(), 0.0f);
        channel.allpass = 0.0f;
    }
}

void FractionalDelay::process (int index, const float* in, float* out, int numSamples) noexcept
{
    auto& channel = channels[(size_t) index];
    auto& past = channel.past;
    const int kept = whole + 1;
    // A fraction of (about) nothing is a plain delay, for the allpass too.
    const bool plain = kind == Interpolation::thiran && fraction <= std::numeric_limits<float>::min();

    for (int done = 0; done < numSamples;)
    {
        const int n = std::min (numSamples - done, maximumSamples);
        std::copy (in + done, in + done + n, past.begin() + kept);

        // Sample i of the block sits at kept + i; the output reads whole samples back and one more.
        const float* newer = past.data() + kept - whole;
        const float* older = newer - 1;
        float* target = out + done;

        if (kind == Interpolation::linear)
        {
            for (int i = 0; i < n; ++i)
                target[i] = newer[i] + fraction * (older[i] - newer[i]);
        }
        else
        {
            float state = channel.allpass;
            for (int i = 0; i < n; ++i)
            {
                state = plain ? newer[i] : older[i] + allpassCoefficient * (newer[i] - state);
                target[i] = state;
            }
            channel.allpass = state;
        }

        std::copy (past.begin() + n, past.begin() + n + kept, past.begin());
        done += n;
    }
}
} // namespace jx
