/*
 * Fills a block with the supply gain, modulated by a smoothed sawtooth whose phase and filter
 * state carry over between blocks in the client.
 */
#include "SupplyRipple.h"

#include <cmath>

namespace jx
{
void supplyRipple (ChassisClient& client, float* out, int count) noexcept
{
    if (out == nullptr || count <= 0)
        return;

    const auto g = (float) client.getSupplyGain();
    double level = 0.0, mainsHz = 0.0;

    if (! client.readMainsRipple (level, mainsHz))
    {
        for (int k = 0; k < count; ++k)
            out[k] = g;

        return;
    }

    // Phase counts ripple cycles from 0 to 1. At 50 Hz and 48000 samples per second a cycle lasts
    // 480 samples, so position 720 gives phase 0.5.
    const double increment = 2.0 * mainsHz / client.getSampleRate();
    double phase = client.supplyRipplePhase;

    if (client.isPlaying() && client.getPosition() >= 0)
        phase = std::fmod ((double) client.getPosition() * increment, 1.0);

    const double c = client.getRippleCoeff();
    double v = client.supplyRippleState;

    for (int k = 0; k < count; ++k)
    {
        phase += increment;

        if (phase >= 1.0)
            phase -= 1.0;

        v += ((0.5 - phase) - v) * c;
        out[k] = (float) ((v * level + 1.0) * g);
    }

    client.supplyRipplePhase = phase;
    client.supplyRippleState = v;
}
} // namespace jx
