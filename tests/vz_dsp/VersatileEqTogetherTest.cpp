#include "plugins/vz/dsp/VersatileEqEngine.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace jx::vz
{
namespace
{
bool sameBits (double a, double b) { return std::bit_cast<std::uint64_t> (a) == std::bit_cast<std::uint64_t> (b); }

// What happens before a block: settings for the first and second channel, and whether the
// second channel's input carries a burst that no filter survives (its engine resets).
struct Step
{
    int length;
    std::function<void (VersatileEqSettings&, VersatileEqSettings&)> change;
    bool burst = false;
};

std::vector<Step> script()
{
    const auto dynamic = [] (VersatileEqSettings& s)
    {
        for (auto& band : s.bands)
        {
            band.dynamic = true;
            band.gain = -6.0f;
            band.threshold = -40.0f;
        }
    };
    return {
        { 512, [] (auto& a, auto& b) { a.model = b.model = 1; a.drive = b.drive = 0.7f; } },
        { 300, [&] (auto& a, auto& b) { dynamic (a); dynamic (b); } },
        { 700, [] (auto& a, auto&) { a.model = 3; } },                        // one channel crossfades
        { 200, [] (auto&, auto& b) { b.model = 4; b.drive = 1.0f; } },         // both, at different points
        { 900, [] (auto& a, auto& b) { a.model = 2; b.model = 3; } },          // restarted crossfades
        { 512, [] (auto& a, auto& b) { a.drive = 0.2f; b.supply = 0.8f; } },   // glides
        { 64, [] (auto& a, auto&) { a.drive = 0.4f; } },
        { 2000, [] (auto&, auto& b) { b.unit = 5; b.pair = 0.5f; } },
        { 512, [] (auto&, auto& b) { b.model = 3; }, true },                  // a reset beside running lanes
        { 1500, [] (auto& a, auto& b) { a.colorOn = false; b.model = 0; }, true },   // both line stages fade out
        { 777, [] (auto& a, auto& b) { a.colorOn = true; a.model = 4; b.model = 1; a.bands[2].gain = 9.0f; } },
        { 512, [] (auto& a, auto&) { a.listen = 2; } },
    };
}

double input (int channel, int i)
{
    return 0.6 * std::sin (0.013 * (channel + 1) * i) + 0.3 * std::sin (0.29 * i + channel);
}

void runScript (bool pair)
{
    std::array<VersatileEqEngine, 2> alone, together;
    VersatileEqSettings a, b;
    for (auto* engines : { &alone, &together })
    {
        (*engines)[1].setSecondUnit (true);
        for (auto& e : *engines)
            e.prepare (48000.0);
    }

    int at = 0;
    for (const auto& step : script())
    {
        step.change (a, b);
        for (auto* engines : { &alone, &together })
        {
            (*engines)[0].configure (a);
            (*engines)[1].configure (b);
        }

        std::array<std::vector<double>, 2> expected, actual;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < step.length; ++i)
            {
                const double x = step.burst && ch == 1 && i == 100 ? 1.0e308 : input (ch, at + i);
                expected[(size_t) ch].push_back (alone[(size_t) ch].process (x));
                actual[(size_t) ch].push_back (x);
            }

        if (pair)
        {
            VersatileEqEngine::processTogether (together[0], &together[1], actual[0].data(), actual[1].data(), step.length);
        }
        else
        {
            together[0].process (actual[0].data(), step.length);
            together[1].process (actual[1].data(), step.length);
        }

        for (int ch = 0; ch < 2; ++ch)
        {
            for (int i = 0; i < step.length; ++i)
                ASSERT_TRUE (sameBits (actual[(size_t) ch][(size_t) i], expected[(size_t) ch][(size_t) i]))
                    << "channel " << ch << " sample " << at + i << ": " << actual[(size_t) ch][(size_t) i] << " vs "
                    << expected[(size_t) ch][(size_t) i];
            const auto m = together[(size_t) ch].meters(), r = alone[(size_t) ch].meters();
            EXPECT_EQ (m.colour, r.colour) << ch << " at " << at;
            EXPECT_EQ (m.level, r.level) << ch << " at " << at;
            EXPECT_EQ (m.dynamic, r.dynamic) << ch << " at " << at;
            EXPECT_EQ (together[(size_t) ch].isCrossfading(), alone[(size_t) ch].isCrossfading()) << ch << " at " << at;
        }
        at += step.length;
    }
}

// Block processing runs line stages side by side (a pair's channels, a crossfade's two states);
// it must give the bits per-sample processing gives, through crossfades that start, restart and
// end mid-block, glides, a line stage fading in or out on one channel only, a reset on one
// channel mid-block, and band listen.
TEST (VersatileEqTogether, PairAndBlocksGiveWhatEachSampleAloneGives)
{
    runScript (true);
}

TEST (VersatileEqTogether, OneEngineBlocksGiveWhatEachSampleAloneGives)
{
    runScript (false);
}
} // namespace
} // namespace jx::vz
