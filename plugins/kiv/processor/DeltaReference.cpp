#include "DeltaReference.h"

namespace jx::kiv
{
void DeltaReference::prepare (double sampleRate, double fadeSeconds) noexcept
{
    for (auto& lane : lanes)
    {
        lane.program.prepare (sampleRate);
        lane.mid.prepare (sampleRate);
    }

    filteredShare.reset (sampleRate, fadeSeconds);
    filteredShare.setCurrentAndTargetValue (1.0);
}

// The engine's 2x path with a straight wire where the valve sits: zero-stuffing with gain two,
// both filters at twice the rate, every second output kept.
double DeltaReference::twiceThrough (AntiAliasStage& stage, double x) noexcept
{
    (void) stage.down.process (stage.up.process (2.0 * x));
    return stage.down.process (stage.up.process (0.0));
}

void DeltaReference::process (juce::AudioBuffer<float>& block, int numSamples, int numChannels, bool colourOn) noexcept
{
    const int channels = juce::jmin (numChannels, 2, block.getNumChannels());
    filteredShare.setTargetValue (colourOn ? 1.0 : 0.0);

    for (int k = 0; k < numSamples; ++k)
    {
        const double share = filteredShare.getNextValue();

        for (int ch = 0; ch < channels; ++ch)
        {
            auto& lane = lanes[(size_t) ch];
            auto* samples = block.getWritePointer (ch);
            const double x = samples[k];
            // The filters run all the time, so they are settled when the tubes come in.
            const double y = twiceThrough (lane.mid, twiceThrough (lane.program, x));
            samples[k] = (float) (x + (y - x) * share);
        }
    }
}
} // namespace jx::kiv
