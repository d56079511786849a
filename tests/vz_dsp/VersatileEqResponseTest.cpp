/*
 * Checks the response curve computed from an engine's current designs: its frequency grid, the
 * level of each section, their total, and the nodes that stand for the bands. A helper builds an
 * engine for given settings and rate and returns the curve, and the tests then look at one
 * property each.
 */
#include "plugins/vz/dsp/VersatileEqResponse.h"

#include <gtest/gtest.h>

namespace jx::vz
{
namespace
{
ResponseCurve responseOf (const VersatileEqSettings& s, double rate = 48000.0)
{
    VersatileEqEngine e;
    // Here prepare comes first, so configure acts on a running engine; no sample is processed
    // before the curve is taken.
    e.prepare (rate);
    e.configure (s);
    ResponseCurve curve;
    computeResponse (e, s.eqIn, curve);
    return curve;
}

TEST (VersatileEqResponse, EqOutIsFlatOnTheBaseGridWithDisabledNodes)
{
    VersatileEqSettings s;
    s.eqIn = false;
    // A boost is set so that a flat total can only be due to the EQ being out.
    s.bands[1].gain = 9.0f;
    const auto c = responseOf (s);
    EXPECT_EQ (c.frequencies.size(), (size_t) responseGridPoints);
    for (double v : c.total)
        EXPECT_EQ (v, 0.0);
    for (const auto& node : c.nodes)
        EXPECT_FALSE (node.enabled);
}

TEST (VersatileEqResponse, ListeningShowsOneFlatBellNodeAndDensifiesOnlyThatBand)
{
    VersatileEqSettings s;
    s.bands[1].gain = 6.0f;
    s.listen = 2;
    const auto c = responseOf (s);
    EXPECT_TRUE (c.nodes[1].enabled);
    EXPECT_EQ (c.nodes[1].gain, 0.0);
    EXPECT_EQ (c.nodes[1].shape, BandType::Bell);
    for (int n : { 0, 2, 3 })
        EXPECT_FALSE (c.nodes[(size_t) n].enabled);
    EXPECT_GT (c.frequencies.size(), (size_t) responseGridPoints);
    // The extra points may number at most one section's share, which is how the test sees that a
    // single band was densified.
    EXPECT_LE (c.frequencies.size(), (size_t) (responseGridPoints + responseSectionPoints));
    EXPECT_TRUE (std::is_sorted (c.frequencies.begin(), c.frequencies.end()));
}

TEST (VersatileEqResponse, ShapeOffDisablesTheNodeAndTheGridFollowsTheRate)
{
    VersatileEqSettings s;
    s.bands[0].type = BandType::None;
    const auto c = responseOf (s, 44100.0);
    EXPECT_FALSE (c.nodes[0].enabled);
    EXPECT_DOUBLE_EQ (c.frequencies.back(), 20000.0);
    // The grid ends at 20 kHz or 0.475 of the rate, whichever is lower: 0.475 * 8000 = 3800,
    // whereas 44100 would allow 20947 and stays at 20000.
    EXPECT_NEAR (responseOf (VersatileEqSettings {}, 8000.0).frequencies.back(), 3800.0, 1e-9);
}

TEST (VersatileEqResponse, TotalIsTheSumOfItsSections)
{
    VersatileEqSettings s;
    s.bands[1].gain = 6.0f;
    s.highPass.on = true;
    const auto c = responseOf (s);
    for (size_t i = 0; i < c.frequencies.size(); i += 37)
    {
        double sum = 0.0;
        // Levels are in dB, so cascaded sections add up.
        for (const auto& section : c.sections)
            sum += section[i];
        EXPECT_NEAR (c.total[i], sum, 1e-9);
    }
}
} // namespace
} // namespace jx::vz
