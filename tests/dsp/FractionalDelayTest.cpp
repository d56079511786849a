/*
 * Holds FractionalDelay to the samples of juce::dsp::DelayLine, bit for bit, with linear and with
 * Thiran interpolation, and checks that a reset empties it. Both delays get the same seeded noise,
 * ours a block at a time and the framework's a sample at a time. They are built anew for each
 * delay length but keep their history from block to block, so block edges are covered as well.
 */
#include "shell/dsp/FractionalDelay.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

using namespace jx;

namespace
{
// Kind and the kind argument have to name the same interpolation, as nothing here ties them
// together.
template <typename Kind>
void expectSameAsTheFrameworksLine (FractionalDelay::Interpolation kind)
{
    constexpr int maximumDelay = 8192;
    constexpr int maximumBlock = 64;

    // Whole and fractional delays (either side of where the allpass moves a sample into its
    // fraction), none, the largest, and one beyond it (held at the largest).
    for (const float delay : { 0.0f, 0.5f, 1.0f, 1.7f, 3.25f, 29.75f, 100.0f, 8192.0f, 9000.0f })
    {
        SCOPED_TRACE (delay);
        juce::dsp::DelayLine<float, Kind> line { maximumDelay };
        line.prepare ({ 48000.0, (juce::uint32) maximumBlock, 2 });
        line.setDelay (delay);

        FractionalDelay ours;
        ours.prepare (kind, 2, maximumBlock, delay, maximumDelay);

        juce::Random random (7);
        // Counts samples per channel for the failure message. The lengths add up to 349, so 40
        // repeats of each come to 13960 samples, well past 8192.
        int position = 0;
        // Blocks longer than prepared run in pieces; enough of them to pass the longest delay.
        for (const int length : { 64, 1, 17, 200, 64, 3 })
        {
            for (int repeat = 0; repeat < 40; ++repeat, position += length)
            {
                for (int ch = 0; ch < 2; ++ch)
                {
                    std::vector<float> in ((size_t) length), out ((size_t) length);
                    for (auto& x : in)
                        x = random.nextFloat() - 0.5f;
                    ours.process (ch, in.data(), out.data(), length);

                    for (int i = 0; i < length; ++i)
                    {
                        // Pushed before popped, so that a delay of 0 gives back the sample just
                        // written.
                        line.pushSample (ch, in[(size_t) i]);
                        const float expected = line.popSample (ch);
                        ASSERT_EQ (std::bit_cast<std::uint32_t> (out[(size_t) i]), std::bit_cast<std::uint32_t> (expected))
                            << "channel " << ch << ", sample " << position + i;
                    }
                }
            }
        }
    }
}
} // namespace

TEST (FractionalDelay, LinearMatchesThePerSampleLineBitForBit)
{
    expectSameAsTheFrameworksLine<juce::dsp::DelayLineInterpolationTypes::Linear> (FractionalDelay::Interpolation::linear);
}

TEST (FractionalDelay, ThiranMatchesThePerSampleLineBitForBit)
{
    expectSameAsTheFrameworksLine<juce::dsp::DelayLineInterpolationTypes::Thiran> (FractionalDelay::Interpolation::thiran);
}

TEST (FractionalDelay, ResetForgetsThePast)
{
    for (const auto kind : { FractionalDelay::Interpolation::linear, FractionalDelay::Interpolation::thiran })
    {
        FractionalDelay delay;
        delay.prepare (kind, 1, 8, 2.5f, 100);
        std::vector<float> ones (8, 1.0f), zeros (8, 0.0f), out (8);
        delay.process (0, ones.data(), out.data(), 8);
        delay.reset();
        // With a delay of 2.5 the last ones of the first block would still come out here if the
        // reset had kept them.
        delay.process (0, zeros.data(), out.data(), 8);
        EXPECT_EQ (out, zeros);
    }
}
