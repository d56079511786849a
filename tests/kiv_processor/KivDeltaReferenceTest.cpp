/*
 * Checks DeltaReference against a plain sample-by-sample model, which it must match to the bit for
 * both SIMD settings, and against a second instance of itself that skips every other block. Filter
 * state and the colour glide carry over from one block to the next, so each list of block sizes is
 * one continuous run and both sides must get the same blocks in the same order.
 */
#include "plugins/kiv/dsp/DeltaReference.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace jx::test
{
namespace
{
using kiv::DeltaReference;

// Each channel's dry copy through a program and a mid 2x path, sample by sample: what the
// reference must give to the bit on every path, however the block is cut.
struct PlainReference
{
    // Channel ch uses stages 2 * ch and 2 * ch + 1, so the right channel runs through 2 and then
    // 3.
    std::array<AntiAliasStage, 4> stages;   // program, mid of each channel
    juce::LinearSmoothedValue<double> share;

    explicit PlainReference (double rate)
    {
        for (auto& s : stages)
            s.prepare (rate);
        // The 0.04 s must equal what the tested reference is prepared with, or the two glides
        // part. At 44.1 kHz it is 1764 samples.
        share.reset (rate, 0.04);
        share.setCurrentAndTargetValue (1.0);
    }

    // One 2x round trip: the sample goes in doubled and is followed by a zero, the doubling making
    // up for the level the zero takes away. The first result is dropped, but its call has to stay
    // because it moves the filter state on.
    static double twice (AntiAliasStage& s, double x)
    {
        (void) s.down.process (s.up.process (2.0 * x));
        return s.down.process (s.up.process (0.0));
    }

    void process (juce::AudioBuffer<float>& block, int n, int channels, bool colourOn)
    {
        share.setTargetValue (colourOn ? 1.0 : 0.0);
        for (int k = 0; k < n; ++k)
        {
            // Drawn once per sample, outside the channel loop, so both channels blend with the
            // same weight.
            const double w = share.getNextValue();
            for (int ch = 0; ch < channels; ++ch)
            {
                const double x = block.getSample (ch, k);
                // The filters run even at a weight of 0, so their state is current when the colour
                // glides back in.
                const double y = twice (stages[(size_t) (2 * ch + 1)], twice (stages[(size_t) (2 * ch)], x));
                block.setSample (ch, k, (float) (x + (y - x) * w));
            }
        }
    }
};

TEST (KivDeltaReference, GivesThePlainPathsBitsOnEveryPathAndBlockCut)
{
    constexpr double rate = 44100.0;
    std::mt19937 random (7);
    std::normal_distribution<float> noise (0.0f, 0.3f);

    for (int channels : { 1, 2 })
        for (SimdPath path : { SimdPath::baseline, SimdPath::avx2 })
        {
            DeltaReference reference;
            reference.prepare (rate, 0.04);
            reference.setSimdPath (path);
            PlainReference plain (rate);

            int block = 0;
            for (int n : { 1, 2, 63, 64, 65, 129, 512, 1, 300, 3 })
            {
                juce::AudioBuffer<float> a (2, n), b (2, n);
                for (int ch = 0; ch < 2; ++ch)
                    for (int k = 0; k < n; ++k)
                        a.setSample (ch, k, noise (random));
                b.makeCopyOf (a);

                // On for blocks 0 to 2, off for 3 to 5, and so on. The off blocks of 64, 65 and
                // 129 make 258 samples, well short of the 1764 a glide takes, so the target turns
                // round in mid glide.
                const bool colourOn = (block++ / 3) % 2 == 0;   // glides both ways between the copies
                reference.process (a, n, channels, colourOn);
                plain.process (b, n, channels, colourOn);

                for (int ch = 0; ch < channels; ++ch)
                    for (int k = 0; k < n; ++k)
                        ASSERT_EQ (a.getSample (ch, k), b.getSample (ch, k))
                            << channels << " channels, path " << (int) path << ", block of " << n << ", sample " << k;
            }
        }
}
// Blocks nobody hears are skipped; the blocks after them must sound as if the filters had run
// through, whatever the block sizes (shorter and longer than what is kept) and the colour glide.
TEST (KivDeltaReference, ResumesAfterSkippedBlocksAsIfItHadRunThrough)
{
    constexpr double rate = 96000.0;
    std::mt19937 random (11);
    std::normal_distribution<float> noise (0.0f, 0.3f);

    for (int channels : { 1, 2 })
    {
        DeltaReference running, skipping;
        running.prepare (rate, 0.04);
        skipping.prepare (rate, 0.04);

        float worst = 0.0f;
        int block = 0;
        for (int n : { 512, 100, 7, 300, 1, 1024, 64, 200, 33, 512, 256, 5, 700, 90 })
        {
            juce::AudioBuffer<float> a (2, n), b (2, n);
            for (int ch = 0; ch < 2; ++ch)
                for (int k = 0; k < n; ++k)
                    a.setSample (ch, k, noise (random) + 0.5f * (float) std::sin (0.02 * (block * 512 + k)));
            b.makeCopyOf (a);

            // Off in blocks 1, 5, 9 and 13, which are all skipped ones: skip() has to move the
            // glide on as well as the filter history.
            const bool colourOn = block % 4 != 1;
            running.process (a, n, channels, colourOn);
            if (block++ % 2 == 1)
            {
                skipping.skip (b, n, channels, colourOn);
                continue;
            }
            skipping.process (b, n, channels, colourOn);
            for (int ch = 0; ch < channels; ++ch)
                for (int k = 0; k < n; ++k)
                    worst = std::max (worst, std::abs (a.getSample (ch, k) - b.getSample (ch, k)));
        }
        EXPECT_LT (worst, 1.0e-6f) << channels << " channels";
    }
}
} // namespace
} // namespace jx::test
