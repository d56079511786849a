#include "plugins/strip/dsp/LatencyPad.h"

#include <gtest/gtest.h>

#include <vector>

using jx::strip::LatencyPad;

namespace
{
struct PadCase
{
    int delay;
    int padChannels;
    std::vector<int> blocks;    // block lengths, in turn
};

// Delays shorter and longer than the blocks, blocks that wrap the line mid-way, a one-sample
// delay, a mono pad under a stereo buffer, and a negative delay (none).
const PadCase padCases[] = {
    { 0, 2, { 64, 1, 100 } },
    { 1, 2, { 1, 1, 7, 64 } },
    { 49, 2, { 512, 512, 17 } },
    { 49, 2, { 3, 20, 49, 50, 1, 98 } },
    { 300, 2, { 64, 64, 64, 64, 64, 64, 64 } },
    { 7, 1, { 5, 9, 13 } },
    { -5, 2, { 32, 32 } },
};

class LatencyPadDelays : public ::testing::TestWithParam<PadCase>
{
};

float sampleAt (int channel, int index) { return (float) (index + 1) * (channel == 0 ? 1.0f : -0.5f); }
} // namespace

TEST_P (LatencyPadDelays, ExactlyItsDelayAndNothingElse)
{
    const auto& c = GetParam();
    LatencyPad pad;
    pad.prepare (c.delay, c.padChannels);
    const int delay = std::max (c.delay, 0);
    EXPECT_EQ (pad.delay(), delay);

    int position = 0;
    for (const int n : c.blocks)
    {
        std::vector<float> left ((size_t) n), right ((size_t) n);
        for (int i = 0; i < n; ++i)
        {
            left[(size_t) i] = sampleAt (0, position + i);
            right[(size_t) i] = sampleAt (1, position + i);
        }
        float* channels[] = { left.data(), right.data() };
        pad.process (channels, 2, n);

        for (int i = 0; i < n; ++i)
        {
            const int source = position + i - delay;
            const float expectedLeft = source >= 0 ? sampleAt (0, source) : 0.0f;
            ASSERT_EQ (left[(size_t) i], expectedLeft) << "sample " << position + i;
            // A channel the pad was not prepared for passes untouched.
            const float expectedRight = c.padChannels < 2 ? sampleAt (1, position + i) : (source >= 0 ? sampleAt (1, source) : 0.0f);
            ASSERT_EQ (right[(size_t) i], expectedRight) << "sample " << position + i;
        }
        position += n;
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, LatencyPadDelays, ::testing::ValuesIn (padCases));

TEST (LatencyPad, ClearForgetsTheStoredSamples)
{
    LatencyPad pad;
    pad.prepare (4, 1);
    std::vector<float> x { 1, 2, 3, 4, 5, 6 };
    float* channels[] = { x.data() };
    pad.process (channels, 1, 6);
    pad.clear();

    std::vector<float> y { 7, 8, 9, 10, 11 };
    channels[0] = y.data();
    pad.process (channels, 1, 5);
    EXPECT_EQ (y, (std::vector<float> { 0, 0, 0, 0, 7 }));
}

// What a pad holds is the last `delay` input samples, oldest first, read from any point.
TEST (LatencyPad, CopyHeldGivesTheLastInputInOrder)
{
    LatencyPad pad;
    pad.prepare (4, 2);
    std::vector<float> l { 1, 2, 3, 4, 5, 6 }, r { -1, -2, -3, -4, -5, -6 };
    float* channels[] = { l.data(), r.data() };
    pad.process (channels, 2, 6);

    std::vector<float> heldL (4), heldR (4);
    float* held[] = { heldL.data(), heldR.data() };
    pad.copyHeld (held, 2, 0, 4);
    EXPECT_EQ (heldL, (std::vector<float> { 3, 4, 5, 6 }));
    EXPECT_EQ (heldR, (std::vector<float> { -3, -4, -5, -6 }));

    std::vector<float> tail (2);
    float* one[] = { tail.data() };
    pad.copyHeld (one, 1, 2, 2);
    EXPECT_EQ (tail, (std::vector<float> { 5, 6 }));
}
