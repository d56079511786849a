// The stereo path runs both channels' output stages side by side; it must give exactly what two
// separate channels give, whatever the models, stages and colour of the two sides.
#include "FetTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace jx::fet;

namespace
{
using fettest::preparedChannel;
using jx::fet::FetChannel;
using jx::fet::FetSettings;

struct PairCase
{
    const char* label;
    int modelL, modelR, stage;
    bool colourL, colourR;
    void (*tweak) (FetSettings&) = nullptr;   // side-chain and gate options, both sides
    bool tolerances = false;                   // the two sides as a real, unmatched pair
};

// A channel with its own part tolerances: the gain cells' square laws then differ per side.
FetChannel toleratedChannel (const FetSettings& s, double asymmetry, double pinchOff)
{
    FetChannel channel;
    channel.prepare (fettest::rate);
    channel.unitTolerances = { asymmetry, pinchOff, 0.0 };
    channel.update (s);
    return channel;
}

FetSettings settings (int model, int stage, bool colour)
{
    auto s = fettest::settingsFor (model);
    s.stage = stage;
    s.coloron = colour;
    s.thresh = -30.0;
    s.drive = 1.6;
    return s;
}

/** A test signal with a level jump, a NaN and a huge sample along the way. */
double input (int i, double phase)
{
    if (i == 3001)
        return std::numeric_limits<double>::quiet_NaN();
    if (i == 5003)
        return 1.0e30;
    const double level = i < 4000 ? 0.3 : 2.5;
    return level * std::sin (0.031 * i + phase);
}

class FetChannelPair : public ::testing::TestWithParam<PairCase> {};

TEST_P (FetChannelPair, MatchesTwoSeparateChannelsExactly)
{
    const auto& c = GetParam();
    auto sL = settings (c.modelL, c.stage, c.colourL);
    auto sR = settings (c.modelR, c.stage, c.colourR);
    if (c.tweak != nullptr)
    {
        c.tweak (sL);
        c.tweak (sR);
    }

    auto make = [&c] (const FetSettings& s, bool left)
    {
        return c.tolerances ? toleratedChannel (s, left ? 0.04 : -0.03, left ? 0.02 : -0.05) : preparedChannel (s);
    };
    auto pairL = make (sL, true), pairR = make (sR, false);
    auto soloL = make (sL, true), soloR = make (sR, false);

    for (int i = 0; i < 12000; ++i)
    {
        // A model change half-way starts a crossfade on the left only.
        if (i == 7000)
        {
            auto changed = sL;
            changed.model = (sL.model + 1) % 3;
            pairL.update (changed);
            soloL.update (changed);
        }

        double yL = 0.0, yR = 0.0;
        FetChannel::processPair (pairL, pairR, input (i, 0.0), input (i, 1.3), yL, yR);
        const double expectL = soloL.process (input (i, 0.0));
        const double expectR = soloR.process (input (i, 1.3));

        // Bit for bit: the same operations in the same order, only scheduled side by side.
        ASSERT_EQ (std::memcmp (&yL, &expectL, sizeof (double)), 0) << "left, sample " << i;
        ASSERT_EQ (std::memcmp (&yR, &expectR, sizeof (double)), 0) << "right, sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (
    Sides, FetChannelPair,
    ::testing::Values (PairCase { "Fet76ClassA", 0, 0, 0, true, true },
                       PairCase { "CrushPushPull", 1, 1, 1, true, true },
                       PairCase { "GermaniumTriode", 2, 2, 2, true, true },
                       PairCase { "MixedModels", 0, 2, 0, true, true },
                       PairCase { "ColourOnOneSide", 1, 0, 1, true, false },
                       PairCase { "PrecisionBesideFet", 3, 0, 0, true, true },
                       PairCase { "Fet76UnmatchedPair", 0, 0, 0, true, true, nullptr, true },
                       PairCase { "CrushGateHighPassAutoRelease", 1, 1, 0, true, true,
                                  [] (FetSettings& s) { s.gateon = s.gatemode = s.limiter = s.autorel = true; s.gatethresh = -20.0; s.schpf = 90.0; },
                                  true },
                       PairCase { "GermaniumDirtyEmphasisBias", 2, 2, 1, false, false,
                                  [] (FetSettings& s) { s.dirty = s.scemph = true; s.bias = -0.6; },
                                  true }),
    [] (const auto& info) { return std::string (info.param.label); });
} // namespace
