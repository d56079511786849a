/*
 * Runs WetDryMix and juce::dsp::DryWetMixer side by side on the same noise and expects identical
 * bits. For each block the dry signal goes in first and the wet one is then mixed in place. Both
 * mixers live through the ten blocks of a case, so the delayed dry signal and the gain ramps run
 * on across block edges.
 */
#include "shell/processor/WetDryMix.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

using namespace jx;

// The mix against the framework's mixer with its own dry delay line, as units used it before:
// fractional and whole latencies, a moving mix, mono and stereo, short and full blocks.
TEST (WetDryMix, MatchesTheFrameworksMixerBitForBit)
{
    constexpr double rate = 48000.0;
    constexpr int maximumBlock = 256;

    for (const float latency : { 0.0f, 1.0f, 29.75f, 59.5f, 130.25f })
    {
        for (const int numChannels : { 1, 2 })
        {
            SCOPED_TRACE (juce::String (latency) + " samples, " + juce::String (numChannels) + " channels");
            // The capacity has to cover the latency: 29.75 rounds to 30 and gives 32 samples.
            juce::dsp::DryWetMixer<float> reference (juce::roundToInt (latency) + 2);
            reference.setWetLatency (latency);
            // Set before prepare, which resets the gains to their targets, so the reference starts
            // at 0.4 without a ramp.
            reference.setWetMixProportion (0.4f);
            reference.prepare ({ rate, (juce::uint32) maximumBlock, 2 });

            WetDryMix mix;
            mix.prepare (rate, maximumBlock, latency, 0.4f);

            juce::Random random (11);
            int block = 0;
            for (const int length : { 256, 1, 100, 256, 37, 256, 256, 5, 256, 256 })
            {
                // The first four blocks, 613 samples, keep 0.4. As block is already raised here,
                // failures count blocks from 1.
                const float proportion = block++ < 4 ? 0.4f : 0.9f;   // a change mid-way ramps both gains
                juce::AudioBuffer<float> dry (numChannels, length), theirs (numChannels, length), ours (numChannels, length);
                for (int ch = 0; ch < numChannels; ++ch)
                    for (int i = 0; i < length; ++i)
                    {
                        // Dry and wet are separate noise, so a swapped or missing part can't go
                        // unnoticed.
                        dry.setSample (ch, i, random.nextFloat() - 0.5f);
                        theirs.setSample (ch, i, random.nextFloat() - 0.5f);
                    }
                ours.makeCopyOf (theirs);

                reference.pushDrySamples (juce::dsp::AudioBlock<float> (dry));
                reference.setWetMixProportion (proportion);
                reference.mixWetSamples (juce::dsp::AudioBlock<float> (theirs));
                mix.pushDry (dry);
                mix.mixWet (ours, proportion);

                for (int ch = 0; ch < numChannels; ++ch)
                    for (int i = 0; i < length; ++i)
                        ASSERT_EQ (std::bit_cast<std::uint32_t> (ours.getSample (ch, i)), std::bit_cast<std::uint32_t> (theirs.getSample (ch, i)))
                            << "block " << block << ", channel " << ch << ", sample " << i;
            }
        }
    }
}
