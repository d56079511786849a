/*
 * Measures the anti-alias filters from their coefficients and compares edges, depth and passband
 * with figures for several host rates. Further tests cover an undesigned cascade, rates above the
 * top one, a NaN rate and reset. A stage has to be prepared before its cascades are measured,
 * since the measurement needs the stage's rate.
 */
#include "shell/dsp/AntiAliasCascade.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

namespace
{
// Magnitude of a cascade's transfer function at a frequency, in dB.
double responseDb (const jx::AntiAliasCascade& cascade, double hz, double rate)
{
    const auto z1 = std::polar (1.0, -2.0 * std::numbers::pi * hz / rate);   // z^-1
    std::complex<double> h = 1.0;
    // The sections run in series, so their responses multiply.
    for (const auto& s : cascade.sections)
        h *= (s.b0 + s.b1 * z1 + s.b2 * z1 * z1) / (1.0 + s.a1 * z1 + s.a2 * z1 * z1);
    return 20.0 * std::log10 (std::abs (h));
}

struct RateCase
{
    // The depth is written as a positive attenuation, so the measured level is compared with its
    // negative.
    double hostRate, stopEdge, passEdge, depthDb;
};

class AntiAliasRates : public ::testing::TestWithParam<RateCase>
{
};

TEST_P (AntiAliasRates, EdgesAndDepthFollowTheHostRate)
{
    const auto c = GetParam();
    jx::AntiAliasStage stage;
    stage.prepare (c.hostRate);
    // The cascades run at twice the stage's rate, so a 48000 Hz host is measured at 96000 Hz.
    const double oversampled = 2.0 * stage.rate;

    EXPECT_NEAR (jx::AntiAliasStage::stopEdgeFor (c.hostRate), c.stopEdge, 1.0e-9);
    EXPECT_NEAR (jx::AntiAliasStage::passEdgeFor (c.hostRate), c.passEdge, 1.0e-9);
    EXPECT_NEAR (jx::AntiAliasCascade::stopBandDepthDb (c.stopEdge, c.passEdge), c.depthDb, 0.05);
    for (const auto* cascade : { &stage.up, &stage.down })
    {
        EXPECT_NEAR (responseDb (*cascade, 20000.0, oversampled), 0.0, 0.1);
        EXPECT_NEAR (responseDb (*cascade, c.stopEdge, oversampled), -c.depthDb, 0.1);
        EXPECT_NEAR (responseDb (*cascade, 0.0, oversampled), 0.0, 1.0e-9);
        // Equiripple stop band: nothing above the stop edge comes back above the depth.
        for (double f = c.stopEdge * 1.01; f < oversampled / 2.0; f *= 1.05)
            EXPECT_LT (responseDb (*cascade, f, oversampled), -c.depthDb + 0.05) << f;
    }
}

// In the first two rows the stop edge is the host rate less 20 kHz, so it folds to 20 kHz: 48000 -
// 28000 = 20000. The higher rates share one pair of edges.
INSTANTIATE_TEST_SUITE_P (HostRates, AntiAliasRates,
                          ::testing::Values (RateCase { 44100.0, 24100.0, 20485.0, 28.5 },
                                             RateCase { 48000.0, 28000.0, 22000.0, 40.4 },
                                             RateCase { 88200.0, 30000.0, 22000.0, 49.6 },
                                             RateCase { 192000.0, 30000.0, 22000.0, 49.6 }));

TEST (AntiAliasCascade, ConstructedCascadePassesItsInput)
{
    jx::AntiAliasCascade cascade;
    for (double x : { 1.0, -0.5, 0.25, 3.0 })
        EXPECT_EQ (cascade.process (x), x);
}

TEST (AntiAliasCascade, At48kTheBaseNyquistIsBarelyTouched)
{
    jx::AntiAliasStage stage;
    stage.prepare (48000.0);
    EXPECT_NEAR (responseDb (stage.up, 24000.0, 96000.0), -0.05, 0.03);
}

TEST (AntiAliasStage, RatesAboveTheTopAreDesignedAsTheTop)
{
    jx::AntiAliasStage top, beyond;
    top.prepare (384000.0);
    beyond.prepare (768000.0);
    EXPECT_EQ (beyond.rate, 384000.0);
    for (int k = 0; k < jx::AntiAliasCascade::sectionCount; ++k)
        EXPECT_EQ (beyond.up.sections[(size_t) k].b0, top.up.sections[(size_t) k].b0);
}

TEST (AntiAliasStage, ResetClearsAndNonFiniteRatesStayUsable)
{
    jx::AntiAliasStage stage;
    stage.prepare (std::nan (""));
    EXPECT_TRUE (std::isfinite (stage.rate));
    // Fills the filter memory, so that an output of exactly zero after the reset proves it was
    // cleared.
    for (int i = 0; i < 100; ++i)
        (void) stage.up.process (1.0);
    stage.reset();
    EXPECT_EQ (stage.up.process (0.0), 0.0);
}
} // namespace
