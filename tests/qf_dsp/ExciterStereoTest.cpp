/*
 * Holds processStereo to the results of two separate channels, bit for bit. Each case runs two
 * pairs of channels through the same settings and input: one pair goes through processStereo a
 * block at a time, the other through processSample. After every block the readings are compared as
 * well as the samples. The cases switch paths in and out, move the controls and treat the two
 * sides differently, because a joint loop has to keep apart whatever the channels do not share.
 */
#include "plugins/qf/dsp/ExciterChannel.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>

using namespace jx::qf;

namespace
{
constexpr double rate = 96000.0;
// With the 16-sample design grid, 1000 leaves a remainder of 8, so every second block starts in
// the middle of an interval. A paired loop that restarted its count with each block would fail.
constexpr int blockSize = 1000;   // not a multiple of the redesign interval
constexpr int numBlocks = 48;

// What a case changes per block and channel, and what it feeds each channel.
struct Case
{
    const char* name;
    std::function<void (ExciterConfig&, int block, int channel)> schedule;
    std::function<float (int n, int channel)> input;
};

// Left and right get different low tones, 90 and 71 Hz, and the 4170 Hz part is shifted by one
// radian on the right. Swapped or shared channel state therefore changes the result.
float music (int n, int channel)
{
    const double t = n / rate;
    return (float) (0.45 * std::sin (2.0 * std::numbers::pi * (channel == 0 ? 90.0 : 71.0) * t)
                    + 0.25 * std::sin (2.0 * std::numbers::pi * 4170.0 * t + channel)
                    + 0.1 * std::sin (2.0 * std::numbers::pi * 9300.0 * t));
}

// Comparing bits lets a NaN equal the same NaN and tells 0.0 from -0.0, neither of which == would
// do.
bool sameBits (double a, double b) { return std::bit_cast<std::uint64_t> (a) == std::bit_cast<std::uint64_t> (b); }

// Unit and pair are set before the schedule runs, so a case can replace them, as the wide pair
// does with unit 7.
ExciterConfig scheduled (const Case& c, int block, int channel)
{
    ExciterConfig config;
    config.unit = 3;
    config.pair = 0.5;   // the right channel seats apart from the left
    c.schedule (config, block, channel);
    return config;
}
} // namespace

TEST (ExciterStereo, PairedChannelsGiveTheSingleChannelResultsBitForBit)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();

    const Case cases[] = {
        { "defaults", [] (ExciterConfig&, int, int) {}, music },
        { "girth and generator with a wide pair", [] (ExciterConfig& c, int, int) { c.girth = 0.5; c.unit = 7; c.pair = 1.0; }, music },
        { "sideband and girth out and in again, one channel reaching zero first",
          [] (ExciterConfig& c, int block, int channel)
          {
              // The paths are out for 36 blocks, 0.375 s, which gives the glides time to finish.
              // The girths start from 0.7 and 0.3, so the two sides do not arrive at zero
              // together.
              const bool out = block >= 4 && block < 40;
              c.mix = out ? 0.0 : 0.8;
              c.girth = out ? 0.0 : (channel == 0 ? 0.7 : 0.3);
          },
          music },
        { "girth around its knee", [] (ExciterConfig& c, int, int) { c.girth = 1.0; },
          [] (int n, int channel) { return (float) (0.08 * (1.0 + std::sin (n * 0.0003)) * music (n, channel)); } },
        { "generator on in one channel only",
          [] (ExciterConfig& c, int block, int channel) { c.coloron = channel == 0 || block > 20; }, music },
        { "harmonics, drive, corners and rail on the move",
          [] (ExciterConfig& c, int block, int)
          {
              // The cycles of 7, 5 and 9 blocks keep shifting against each other, so the settings
              // meet in many combinations. The high corner climbs by 300 Hz a block and passes its
              // 7000 Hz limit after block 21, so the held end is covered too.
              c.harm = (block % 7) / 6.0;
              c.cal = 1.0 + (block % 5) * 0.5;
              c.hftune = 700.0 + 300.0 * block;
              c.lftune = 50.0 + 2.5 * block;
              c.rail = block % 9 == 0 ? 0.0 : 0.3 + 0.02 * block;   // 0 is floored
              c.girth = 0.4;
          },
          music },
        { "corners gliding under resting levels",
          [] (ExciterConfig& c, int block, int channel)
          {
              // The high corner jumps up on every fourth block and the low one on every third, so
              // they move together only every 12 blocks. The offset of 100 Hz gives the sides
              // different targets.
              c.hftune = block % 4 ? 1200.0 + 100.0 * channel : 6500.0;
              c.lftune = block % 3 ? 60.0 : 140.0;
              c.girth = 0.6;
          },
          music },
        { "generator out after a while, girth in", [] (ExciterConfig& c, int block, int) { c.coloron = block < 10; c.girth = 0.3; }, music },
        { "broken and huge input in one channel",
          [] (ExciterConfig& c, int, int) { c.girth = 1.0; c.mix = 1.0; },
          [] (int n, int channel)
          {
              if (channel == 1 && n % 3000 == 17)
                  return n % 2 ? nan : 1.0e30f;
              return music (n, channel);
          } },
    };

    for (const auto& c : cases)
    {
        ExciterChannel single[2], paired[2];

        for (int ch = 0; ch < 2; ++ch)
        {
            single[ch].prepare (rate, scheduled (c, 0, ch), ch);
            paired[ch].prepare (rate, scheduled (c, 0, ch), ch);
        }

        std::vector<float> l ((size_t) blockSize), r ((size_t) blockSize);

        for (int block = 0; block < numBlocks; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
            {
                // Both pairs must get the same configure calls at the same sample, since each call
                // with false starts glides whose course is part of the comparison.
                single[ch].configure (scheduled (c, block, ch), ch, false);
                paired[ch].configure (scheduled (c, block, ch), ch, false);
            }

            for (int i = 0; i < blockSize; ++i)
            {
                l[(size_t) i] = c.input (block * blockSize + i, 0);
                r[(size_t) i] = c.input (block * blockSize + i, 1);
            }

            // The block is processed in place, so l and r hold output from here on. The reference
            // below therefore computes its input again from the sample index.
            ExciterChannel::processStereo (paired[0], paired[1], l.data(), r.data(), blockSize);

            for (int i = 0; i < blockSize; ++i)
            {
                const auto n = block * blockSize + i;
                const float expectedLeft = (float) single[0].processSample (c.input (n, 0));
                const float expectedRight = (float) single[1].processSample (c.input (n, 1));
                ASSERT_TRUE (sameBits (l[(size_t) i], expectedLeft) && sameBits (r[(size_t) i], expectedRight))
                    << c.name << ", sample " << n << ": " << l[(size_t) i] << " / " << expectedLeft << ", "
                    << r[(size_t) i] << " / " << expectedRight;
            }

            for (int ch = 0; ch < 2; ++ch)
            {
                const auto& a = paired[ch];
                const auto& b = single[ch];
                // Internal state can drift apart while the output, rounded to float, still agrees.
                // Checking the readings after each block finds this before it becomes audible.
                ASSERT_TRUE (sameBits (a.getStress(), b.getStress()) && sameBits (a.getSideEnergy(), b.getSideEnergy())
                             && sameBits (a.getInputEnergy(), b.getInputEnergy())
                             && sameBits (a.getGainReduction(), b.getGainReduction())
                             && sameBits (a.getDesignedHighCorner(), b.getDesignedHighCorner()))
                    << c.name << ", block " << block << ", channel " << ch;
            }
        }
    }
}
