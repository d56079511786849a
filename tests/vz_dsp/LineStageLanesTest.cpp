#include "plugins/vz/dsp/LineStageLanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace jx::vz
{
namespace
{
bool sameBits (double a, double b) { return std::bit_cast<std::uint64_t> (a) == std::bit_cast<std::uint64_t> (b); }

std::vector<SimdPath> pathsThisMachineRuns()
{
    std::vector<SimdPath> paths { SimdPath::baseline };
    if (runsSimdPath (SimdPath::avx2))
        paths.push_back (SimdPath::avx2);
    return paths;
}

// A lane's input at sample i: tones of its own, loud enough to reach the curves' knees, with
// stretches of exact silence (zero states and zero-signed results) and a burst far over full scale.
double laneInput (int lane, int i)
{
    if (i >= 300 && i < 700)
        return 0.0;
    const double level = i >= 1500 && i < 1600 ? 40.0 : 0.9;
    return level * std::sin (0.031 * (lane + 1) * i + lane) + 0.2 * std::sin (0.41 * i);
}

// Models per lane (the algebraic curve beside tanh ones in one vector), drive sweeping through
// the hot range and a sagging supply.
LineShape laneShape (int lane, int models, int i)
{
    const int model = 1 + (lane + models) % 4;
    const double drive = 0.5 + 0.5 * std::sin (0.002 * i + lane);
    const double supply = 1.0 - 0.3 * (0.5 + 0.5 * std::sin (0.003 * i));
    return lineShapeFor (lineModel (model), drive, supply, 0.25 * lane - 0.4);
}

// Fills a block with lanes' inputs and shapes from sample `at` on.
void fillBlock (LineStageLanes::Block& block, int count, int models, int at, int length)
{
    block.length = length;
    for (int c = 0; c < count; ++c)
        for (int i = 0; i < length; ++i)
        {
            const auto shape = laneShape (c, models, at + i);
            block.shape[c] = shape;
            block.x[i][c] = laneInput (c, at + i);
            block.in[i][c] = shape.in;
            block.out[i][c] = shape.out;
        }
}

// The lanes give each stage exactly the bits LineStage::process gives it alone: every lane
// count, both instruction paths, curves mixed in one vector, runs of every length, silence,
// overload, the lanes put back and taken again.
TEST (LineStageLanes, EveryLaneIsBitForBitTheStageAlone)
{
    const int runLengths[] = { 1, 64, 7, 2, 33, 64, 63, 5 };
    for (const auto path : pathsThisMachineRuns())
        for (int count = 1; count <= LineStageLanes::maxLanes; ++count)
            for (int models = 0; models < 4; ++models)
            {
                std::array<LineStage, LineStageLanes::maxLanes> alone {}, laned {};
                for (auto& s : alone)
                    s.prepare (48000.0);
                laned = alone;
                std::array<LineStage*, LineStageLanes::maxLanes> stages {};
                for (int c = 0; c < count; ++c)
                    stages[(size_t) c] = &laned[(size_t) c];

                LineStageLanes lanes (path);
                LineStageLanes::Block block;
                const auto label = std::string (path == SimdPath::avx2 ? "avx2" : "baseline") + " lanes "
                                 + std::to_string (count) + " models " + std::to_string (models);
                for (int at = 0, run = 0; at < 2000; ++run)
                {
                    if (run % 5 == 4)
                        lanes.putBack();
                    if (! lanes.holds (stages.data(), count))
                        lanes.take (stages.data(), count);

                    const int length = std::min (runLengths[run % std::size (runLengths)], 2000 - at);
                    fillBlock (block, count, models, at, length);
                    lanes.process (block);

                    for (int i = 0; i < length; ++i)
                        for (int c = 0; c < count; ++c)
                        {
                            auto shape = block.shape[c];
                            shape.in = block.in[i][c];
                            shape.out = block.out[i][c];
                            auto& stage = alone[(size_t) c];
                            const double expected = stage.process (block.x[i][c], shape);
                            ASSERT_TRUE (sameBits (block.y[i][c], expected))
                                << label << " lane " << c << " sample " << at + i << ": " << block.y[i][c] << " vs " << expected;
                            ASSERT_EQ (block.colour[i][c], stage.colourMeter) << label << " sample " << at + i;
                        }
                    at += length;
                }
                lanes.putBack();
                for (int c = 0; c < count; ++c)
                {
                    EXPECT_EQ (laned[(size_t) c].meanSquare, alone[(size_t) c].meanSquare) << label;
                    EXPECT_EQ (laned[(size_t) c].colourMeter, alone[(size_t) c].colourMeter) << label;
                    for (int k = 0; k < AntiAliasCascade::sectionCount; ++k)
                    {
                        EXPECT_EQ (laned[(size_t) c].antiAlias.down.sections[(size_t) k].s1,
                                   alone[(size_t) c].antiAlias.down.sections[(size_t) k].s1) << label;
                        EXPECT_EQ (laned[(size_t) c].antiAlias.up.sections[(size_t) k].s2,
                                   alone[(size_t) c].antiAlias.up.sections[(size_t) k].s2) << label;
                    }
                }
            }
}

// Stages prepared at different rates have different filters: each runs alone, still exact.
TEST (LineStageLanes, StagesAtDifferentRatesRunAlone)
{
    std::array<LineStage, 2> alone {};
    alone[0].prepare (48000.0);
    alone[1].prepare (96000.0);
    auto laned = alone;
    LineStage* stages[] = { &laned[0], &laned[1] };
    LineStageLanes lanes (widestSimdPath());
    lanes.take (stages, 2);
    LineStageLanes::Block block;
    for (int at = 0; at < 512; at += 64)
    {
        fillBlock (block, 2, 0, at, 64);
        lanes.process (block);
        for (int i = 0; i < 64; ++i)
            for (int c = 0; c < 2; ++c)
            {
                auto shape = block.shape[c];
                shape.in = block.in[i][c];
                shape.out = block.out[i][c];
                ASSERT_TRUE (sameBits (block.y[i][c], alone[(size_t) c].process (block.x[i][c], shape))) << c << " " << at + i;
            }
    }
}
} // namespace
} // namespace jx::vz
