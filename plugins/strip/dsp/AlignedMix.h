#pragma once

#include "shell/dsp/LinearRamp.h"

namespace jx::strip
{
/**
    The dry/wet mix against the latency-aligned input and the delta monitor after it, for a chain
    of gain stages and slots. The delta takes off the aligned input scaled by the stages' net gain
    as far as the mix lets it through, so what remains is what the chain adds beyond its level
    change. Mix and delta gain glide over 50 ms, the delta switch over 30 ms.
*/
class AlignedMix
{
public:
    /** Ramps standing at the given wet share (0..1), delta switch and stages' net gain (linear). */
    void prepare (double sampleRate, float wet, bool deltaOn, float stagesGain) noexcept;

    /** channels = (1 - m) dry + m channels, m gliding to `wet`; nothing while resting fully wet. */
    void mix (float* const* channels, const float* const* dry, int numChannels, int numSamples, float wet) noexcept;

    /** channels -= w v dry, w the delta switch, v = m stagesGain + (1 - m) with m the mix as it
        stands; nothing while the switch rests off. */
    void delta (float* const* channels, const float* const* dry, int numChannels, int numSamples, bool on,
                float stagesGain) noexcept;

private:
    float deltaGain (float stagesGain) const noexcept;

    LinearRamp mixRamp, deltaRamp, deltaGainRamp;
};
} // namespace jx::strip
