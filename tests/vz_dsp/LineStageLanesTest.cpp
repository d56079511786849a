#include "plugins/vz/dsp/LineStageLanes.h"

#include <gtest/gtest.h>

#include <array>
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

// The lanes give each stage exactly the bits LineStage::process gives it alone: every lane
// count, both instruction paths, curves mixed in one vector, silence, overload, a run taken,
// put back and taken again mid-way.
TEST (LineStageLanes, EveryLaneIsBitForBitTheStageAlone)
{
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
                const auto label = std::string (path == SimdPath::avx2 ? "avx2" : "baseline") + " lanes "
                                 + std::to_string (count) + " models " + std::to_string (models);
                for (int i = 0; i < 2000; ++i)
                {
                    if (i == 1000)
                        lanes.putBack();
                    if (! lanes.holds (stages.data(), count))
                        lanes.take (stages.data(), count);

                    double x[LineStageLanes::maxLanes] {}, y[LineStageLanes::maxLanes] {};
                    LineShape shapes[LineStageLanes::maxLanes] {};
                    for (int c = 0; c < count; ++c)
                    {
                        x[c] = laneInput (c, i);
                        shapes[c] = laneShape (c, models, i);
                    }
                    lanes.process (x, shapes, y);

                    for (int c = 0; c < count; ++c)
                    {
                        const double expected = alone[(size_t) c].process (x[c], shapes[c]);
                        ASSERT_TRUE (sameBits (y[c], expected)) << label << " lane " << c << " sample " << i << ": "
                                                                << y[c] << " vs " << expected;
                        ASSERT_EQ (laned[(size_t) c].colourMeter, alone[(size_t) c].colourMeter) << label;
                    }
                }
                lanes.putBack();
                for (int c = 0; c < count; ++c)
                {
                    EXPECT_EQ (laned[(size_t) c].meanSquare, alone[(size_t) c].meanSquare) << label;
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
    for (int i = 0; i < 500; ++i)
    {
        const double x[] = { laneInput (0, i), laneInput (1, i) };
        const LineShape shapes[] = { laneShape (0, 0, i), laneShape (1, 0, i) };
        double y[2] {};
        lanes.process (x, shapes, y);
        for (int c = 0; c < 2; ++c)
            ASSERT_TRUE (sameBits (y[c], alone[(size_t) c].process (x[c], shapes[c]))) << c << " " << i;
    }
}
} // namespace
} // namespace jx::vz
