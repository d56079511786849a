/*
 * Checks the filter designs against answers known in closed form. A table evaluates finished
 * designs at a frequency where the level in dB is known, and further tests compare coefficients
 * directly for cascades, limits and flat filters. The last test goes one level up, to the designs
 * made from whole settings, where listening and dynamic bands change what is designed.
 */
#include "plugins/vz/dsp/SectionDesign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace jx::vz
{
namespace
{
constexpr double rate = 48000.0;

double db (double magnitude) { return 20.0 * std::log10 (magnitude); }

// Wraps one biquad so the table can measure it through the same magnitudeAt as a cascade. The
// count must be set along with the section, since it tells how many are in use.
SectionDesign single (const Biquad& b)
{
    SectionDesign d;
    d.sections[0] = b;
    d.sectionCount = 1;
    return d;
}

struct MagnitudeCase
{
    const char* label;
    // Built while the table is initialised, before any test runs; the rate it uses is constexpr
    // and therefore ready by then.
    SectionDesign design;
    double frequency;
    double expectedDb;
};

class SectionMagnitude : public ::testing::TestWithParam<MagnitudeCase> {};

TEST_P (SectionMagnitude, MatchesTheClosedForm)
{
    const auto& c = GetParam();
    EXPECT_NEAR (db (c.design.magnitudeAt (c.frequency, rate)), c.expectedDb, 0.02);
}

// Each frequency is one where the answer is known: a bell's centre has its full gain, a shelf's
// corner half its decibels (6 gives 3), and a Butterworth corner 10 * log10 (1/2) = -3.0103. The
// first-order row lies three octaves below its corner, at about -18.1 dB.
const MagnitudeCase magnitudeCases[] = {
    { "bellPeakIsItsGain", single (designBell (1000.0, 9.0, 2.0, rate)), 1000.0, 9.0 },
    { "bellCutIsItsGain", single (designBell (300.0, -12.0, 0.7, rate)), 300.0, -12.0 },
    { "lowShelfReachesItsGainBelow", single (designShelf (BandType::LowShelf, 200.0, 6.0, 1.0, rate)), 5.0, 6.0 },
    { "lowShelfIsHalfWayAtItsCorner", single (designShelf (BandType::LowShelf, 200.0, 6.0, 1.0, rate)), 200.0, 3.0 },
    { "highShelfReachesItsGainAbove", single (designShelf (BandType::HighShelf, 2000.0, -8.0, 1.0, rate)), 23000.0, -8.0 },
    { "secondOrderHighPassIsThreeDownAtItsCorner", designPassCascade (BandType::HighPass, 100.0, 12, rate), 100.0, -3.0103 },
    { "fourthOrderLowPassIsThreeDownAtItsCorner", designPassCascade (BandType::LowPass, 5000.0, 24, rate), 5000.0, -3.0103 },
    // The bilinear first order: |H| = W / hypot (W, Wc) with W = tan (pi f / rate).
    { "firstOrderHighPassFallsSixPerOctave", designPassCascade (BandType::HighPass, 1000.0, 6, rate), 125.0,
      db (std::tan (std::numbers::pi * 125.0 / rate) / std::hypot (std::tan (std::numbers::pi * 125.0 / rate),
                                                                    std::tan (std::numbers::pi * 1000.0 / rate))) },
    { "bandPassPeaksAtZero", single (designBandPass (2000.0, 4.0, rate)), 2000.0, 0.0 },
};

INSTANTIATE_TEST_SUITE_P (Designs, SectionMagnitude, ::testing::ValuesIn (magnitudeCases),
                          [] (const auto& info) { return std::string (info.param.label); });

TEST (SectionDesignShapes, PassCascadesHaveTheirSectionsAndQs)
{
    const auto eighteen = designPassCascade (BandType::HighPass, 100.0, 18, rate);
    EXPECT_EQ (eighteen.sectionCount, 2);
    // Third-order Butterworth: the first-order section gives 0.7071 at the corner and a
    // second-order section with Q 1 gives 1, so the product stays 3 dB down.
    EXPECT_EQ (eighteen.sections[0], designFirstOrder (BandType::HighPass, 100.0, rate));
    EXPECT_EQ (eighteen.sections[1], designPassFilter (BandType::HighPass, 100.0, 1.0, rate));

    const auto twentyFour = designPassCascade (BandType::HighPass, 100.0, 24, rate);
    // Fourth-order Butterworth Qs, 1 / (2 cos (pi / 8)) and 1 / (2 cos (3 pi / 8)). Their product
    // is 0.7071, which keeps the corner 3 dB down.
    EXPECT_EQ (twentyFour.sections[0], designPassFilter (BandType::HighPass, 100.0, 0.541196100146197, rate));
    EXPECT_EQ (twentyFour.sections[1], designPassFilter (BandType::HighPass, 100.0, 1.306562964876377, rate));
}

TEST (SectionDesignShapes, EdgeCases)
{
    // At 0 dB the numerator must equal the denominator exactly, so the two cancel and the band
    // changes nothing.
    const auto flat = designBell (1000.0, 0.0, 1.0, rate);
    EXPECT_EQ (flat.b1, flat.a1);
    EXPECT_EQ (flat.b0, 1.0);
    EXPECT_EQ (flat.b2, flat.a2);

    // Design frequencies stop at 0.475 of the rate, 22800 Hz here, so a request above Nyquist
    // gives the same filter as the limit.
    EXPECT_EQ (designNotch (30000.0, 1.0, rate), designNotch (0.475 * rate, 1.0, rate));
    EXPECT_EQ (makeBiquad (1.0, 2.0, 3.0, 0.0, 1.0, 1.0), Biquad {});
    // With no sections the product of magnitudes is empty, hence 1, or 0 dB.
    EXPECT_EQ (SectionDesign {}.magnitudeAt (1000.0, rate), 1.0);

    const auto hp = designPassCascade (BandType::HighPass, 100.0, 12, rate);
    EXPECT_EQ (hp.magnitudeAt (30000.0, rate), hp.magnitudeAt (0.499999 * rate, rate));

    // A slope half-way between two steps takes the lower one (9 gives 6), and values outside the
    // range take the nearest end.
    for (const auto [in, out] : { std::pair { 9, 6 }, { 15, 12 }, { 21, 18 }, { 0, 6 }, { -5, 6 }, { 40, 24 } })
        EXPECT_EQ (snapSlope (in), out) << in;
}

TEST (SectionDesignShapes, ListenPlaysTheBandPassOfAnOffBandAlone)
{
    VersatileEqSettings s;
    // Both pass filters are switched on so that the empty slots below show listening removes them.
    s.highPass.on = s.lowPass.on = true;
    s.bands[2].on = false;
    s.bands[1].dynamic = true;
    // Listen numbers start at 1: 3 means bands[2], whose design also sits in slot 3.
    s.listen = 3;
    const auto d = designAllSections (s, rate);
    for (int k : { 0, 1, 2, 4, 5 })
        EXPECT_EQ (d[(size_t) k].sectionCount, 0) << k;
    EXPECT_EQ (d[3].sectionCount, 1);
    // The test sets neither frequency nor Q on this band, so 2500 and 1.0 are its defaults.
    EXPECT_EQ (d[3].sections[0], designBandPass (2500.0, 1.0, rate));

    s.listen = 0;
    s.bands[1].gain = -12.0f;
    EXPECT_EQ (designAllSections (s, rate)[2].sections[0], designBell (350.0, 0.0, 1.0, rate)) << "a dynamic band is designed flat";
}
} // namespace
} // namespace jx::vz
