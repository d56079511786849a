#pragma once

#include "shell/dsp/AntiAliasCascade.h"

#include <juce_audio_basics/juce_audio_basics.h>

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

    /** Channels 0..numChannels-1 (at most two) of the block, in place. */
    void process (juce::AudioBuffer<float>& block, int numSamples, int numChannels, bool colourOn) noexcept;

private:
    struct Lane
    {
        AntiAliasStage program, mid;
    };

    [[nodiscard]] static double twiceThrough (AntiAliasStage& stage, double x) noexcept;

    std::array<Lane, 2> lanes;
    juce::LinearSmoothedValue<double> filteredShare;
};
} // namespace jx::kiv
