/*
 * Follows the louder channel with an envelope, derives a target gain from it and moves one shared
 * gain there, so both channels keep their balance. Call prepare before configure, which builds the
 * release from the stored rate. Envelope, gain and open state carry over between blocks.
 */
#include "StripGate.h"

#include "shell/dsp/DspUtil.h"

#include <algorithm>
#include <cmath>

namespace jx::strip
{
void StripGate::prepare (double rate) noexcept
{
    sampleRate = rate;
    openCoefficient = onePoleForTime (0.0005, sampleRate);
    envelopeRelease = onePoleForTime (0.015, sampleRate);
    gainRelease = onePoleForTime (0.025, sampleRate);
    envelope = 0.0;
    gainState = 1.0;
    open = true;
}

void StripGate::configure (bool isEnabled, double thresholdDb, int mode, double releaseMs) noexcept
{
    enabled = isEnabled;
    threshold = std::pow (10.0, finiteOr (thresholdDb, -50.0) / 20.0);
    const bool gateMode = mode == gate;
    exponent = gateMode ? 19.0 : 1.0;
    floor = std::pow (10.0, (gateMode ? -80.0 : -40.0) / 20.0);
    gainRelease = onePoleForTime (std::max (finiteOr (releaseMs, 250.0), 25.0) * 0.001, sampleRate);
}

void StripGate::process (float* left, float* right, int numSamples) noexcept
{
    // After switching out, the loop below first glides the gain back to 1; only then are samples
    // left untouched, so there is no step.
    if (! enabled && gainState >= 0.99999)
    {
        gainState = 1.0;
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const double level = right != nullptr ? std::max (std::abs ((double) left[i]), std::abs ((double) right[i]))
                                              : std::abs ((double) left[i]);
        envelope += (level - envelope) * (level > envelope ? openCoefficient : envelopeRelease);

        double target = 1.0;
        if (enabled && exponent > 1.5)
        {
            if (envelope > threshold * 1.26)
                open = true;
            else if (envelope < threshold)
                open = false;
            target = open ? 1.0 : floor;
        }
        else if (enabled && envelope < threshold)
        {
            // An envelope at half the threshold gives a gain of 0.5, 6 dB down for 6 dB below.
            target = std::max (std::pow (std::max (envelope, 1.0e-9) / threshold, exponent), floor);
        }

        // Only a return to full gain is fast; a partial rise in the expander also takes the
        // release time.
        gainState += (target - gainState) * (target >= 0.999 && target > gainState ? openCoefficient : gainRelease);

        left[i] = (float) (left[i] * gainState);
        if (right != nullptr)
            right[i] = (float) (right[i] * gainState);
    }
}
} // namespace jx::strip
