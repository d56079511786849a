/*
 * Hides a change of processing order behind the dry signal, as a state machine advanced from two
 * places. beginBlock makes the moves that belong on a block boundary, starting a fade and adopting
 * the new order, while process moves the level sample by sample and ends each fade. The chain has
 * to run between the two calls, in the order beginBlock returned.
 */
#include "OrderFade.h"

#include <algorithm>

namespace jx::strip
{
void OrderFade::prepare (double sampleRate, int startOrder, int chainLatency, double fadeSeconds) noexcept
{
    order = requested = startOrder;
    latency = std::max (chainLatency, 0);
    flushing = 0;
    phase = idle;
    dryLevel = 0.0f;
    // The default 0.03 s at 48 kHz gives 1440 steps; a fade time of zero gives one full step.
    step = (float) (1.0 / std::max (1.0, fadeSeconds * sampleRate));
}

int OrderFade::beginBlock (int requestedOrder) noexcept
{
    requested = requestedOrder;

    if (phase == holdingDry)
    {
        order = requested;
        phase = backToWet;
        flushing = latency;
    }
    else if (phase == idle && requested != order)
    {
        phase = toDry;
    }

    return order;
}

void OrderFade::process (float* const* channels, const float* const* alignedDry, int numChannels, int numSamples) noexcept
{
    if (phase == idle)
        return;

    for (int i = 0; i < numSamples; ++i)
    {
        if (phase == toDry)
        {
            dryLevel = std::min (dryLevel + step, 1.0f);
            if (dryLevel >= 1.0f)
                phase = holdingDry;
        }
        else if (phase == backToWet && flushing > 0)
        {
            --flushing;
        }
        else if (phase == backToWet)
        {
            dryLevel = std::max (dryLevel - step, 0.0f);
            if (dryLevel <= 0.0f)
                phase = idle;
        }

        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch][i] = dryLevel * alignedDry[ch][i] + (1.0f - dryLevel) * channels[ch][i];

        // The last faded sample is already fully wet: nothing more to mix in this block.
        if (phase == idle)
            return;
    }
}
} // namespace jx::strip
