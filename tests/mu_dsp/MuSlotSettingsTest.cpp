/*
 * Checks how a slot's configuration and control values turn into the numbers its two stages run
 * on. Most tests go through one helper that prepares two fresh stages, applies the settings and
 * hands both back, so the fields are read before a sample has been processed. Tables of cases set
 * control values, some of them out of range, against the constants expected. The bias law, partner
 * choice, blend and raw-value conversion are also called directly, without a stage.
 */
#include "MuTestSignals.h"

#include <gtest/gtest.h>

using namespace jx::mu;

namespace
{
struct SlotStages
{
    MuStage first, second;
};

// The rate goes in before the settings, because the filter coefficients read later are compared
// with values worked out at mutest::rate. Nothing is settled here, so tests look at
// gridBiasTarget, which the settings write, and not at the gliding gridBias.
SlotStages applied (const MuSlotConfig& config, const MuSlotControls& controls)
{
    SlotStages s;
    s.first.prepareForRate (mutest::rate);
    s.second.prepareForRate (mutest::rate);
    applySlotSettings (s.first, s.second, config, controls);
    return s;
}
} // namespace

TEST (MuSlotSettings, BiasLawAndItsClamps)
{
    struct Case
    {
        float bias;
        int unit;
        double expected;
    };

    // Upwards, 0.5 lands midway between -7.2 and -2.5, at -4.85. Downwards the law bends: -0.5
    // uses only 4.675 V of the full 17 V. Unit 4's own -0.3 V still counts at the bottom, where
    // -24.2 becomes -24.5, whereas units 1 and 3 share -2.5 at the top.
    for (const auto& c : { Case { 0.0f, 1, -7.2 }, Case { 0.0f, 4, -7.5 }, Case { 0.5f, 1, -4.85 },
                           Case { -0.5f, 1, -11.875 }, Case { 1.0f, 1, -2.5 }, Case { 1.0f, 3, -2.5 },
                           Case { -1.0f, 1, -24.2 }, Case { -1.0f, 4, -24.5 } })
    {
        MuSlotControls controls;
        controls.bias = c.bias;
        const auto s = applied ({ c.unit, 0, 0 }, controls);
        EXPECT_NEAR (s.first.gridBiasTarget, c.expected, 1.0e-6) << "bias " << c.bias << ", unit " << c.unit;
    }

    EXPECT_NEAR (biasLawVolts (-1.0), -24.2, 1.0e-12);
}

TEST (MuSlotSettings, PairDriftMovesOnlyTheSecondPairTowardsThePartner)
{
    // The partner is two units on, wrapping after 8: unit 7 would reach 9 and comes back to 1.
    EXPECT_EQ (partnerUnit (1), 3);
    EXPECT_EQ (partnerUnit (6), 8);
    EXPECT_EQ (partnerUnit (7), 1);
    EXPECT_EQ (partnerUnit (8), 2);

    // Unit 4 drifts towards unit 6.
    const auto& own = muUnitTable[3];
    // The table counts from zero, so index 5 holds unit 6.
    const auto& partner = muUnitTable[5];

    struct Case
    {
        float pair;
        double imbalance, factor, offset;
    };

    // Halfway, the two ratios meet at their geometric mean, but the offset, a voltage that may be
    // negative, at the plain average.
    for (const auto& c : { Case { 0.0f, own.pairImbalance, own.sidechainFactor, own.biasOffsetVolts },
                           Case { 1.0f, partner.pairImbalance, partner.sidechainFactor, partner.biasOffsetVolts },
                           Case { 0.5f, std::sqrt (own.pairImbalance * partner.pairImbalance),
                                  std::sqrt (own.sidechainFactor * partner.sidechainFactor),
                                  (own.biasOffsetVolts + partner.biasOffsetVolts) / 2.0 } })
    {
        SCOPED_TRACE (c.pair);
        MuSlotControls controls;
        controls.pair = c.pair;
        const auto s = applied ({ 4, 0, 0 }, controls);

        // The first stage must keep unit 4's own values at every pair setting.
        EXPECT_DOUBLE_EQ (s.first.imbalance, own.pairImbalance);
        EXPECT_DOUBLE_EQ (s.first.sidechain.sidechainGain, 8.5 * own.sidechainFactor);
        EXPECT_NEAR (s.first.gridBiasTarget, -7.2 + own.biasOffsetVolts, 1.0e-12);

        // The second stage carries a further factor of 1.13 on its imbalance even at pair 0,
        // before any drift.
        EXPECT_NEAR (s.second.imbalance, c.imbalance * 1.13, 1.0e-12);
        EXPECT_NEAR (s.second.sidechain.sidechainGain, 8.5 * c.factor, 1.0e-12);
        EXPECT_NEAR (s.second.gridBiasTarget, -7.2 + c.offset, 1.0e-12);
    }
}

TEST (MuSlotSettings, ModeConstants)
{
    struct Case
    {
        int mode;
        float iron;
        double threshold, ironAmount, lowHz, dcHz, gain;
    };

    // Iron at 2 gives six times the amount at 1 in both modes: 5 becomes 30, and 30 becomes 180.
    for (const auto& c : { Case { 0, 1.0f, 0.1, 5.0, 20.0, 7.0, 8.5 }, Case { 1, 1.0f, 0.05, 30.0, 28.0, 10.0, 13.0 },
                           Case { 0, 2.0f, 0.1, 30.0, 20.0, 7.0, 8.5 }, Case { 1, 2.0f, 0.05, 180.0, 28.0, 10.0, 13.0 } })
    {
        SCOPED_TRACE (testing::Message() << "mode " << c.mode << ", iron " << c.iron);
        MuSlotControls controls;
        controls.iron = c.iron;
        const auto s = applied ({ 1, c.mode, 0 }, controls);

        for (const auto* stage : { &s.first, &s.second })
        {
            EXPECT_EQ (stage->sidechain.thresholdBase, c.threshold);
            EXPECT_NEAR (stage->ironAmount, c.ironAmount, 1.0e-9);
            EXPECT_EQ (stage->ironLowHz, c.lowHz);
            EXPECT_EQ (stage->dcHz, c.dcHz);
            // A coefficient left over from the other mode would pass the ironLowHz check and still
            // filter at the wrong corner, so it is compared separately.
            EXPECT_NEAR (stage->ironLowCoefficient, 1.0 - std::exp (-2.0 * std::numbers::pi * c.lowHz / mutest::rate), 1.0e-15);
        }

        EXPECT_DOUBLE_EQ (s.first.sidechain.sidechainGain, c.gain);   // unit 1: factor 1
    }
}

TEST (MuSlotSettings, TimeConstantAndSidechainFilterChoices)
{
    struct Case
    {
        float timeconst, schpf;
        int position;
        double c1, r1, hz;
    };

    // Control values count from 0 and positions from 1, so 5 selects position 6. Values past the
    // last choice stay on it: 9 also gives position 6, and 7 also gives 200 Hz.
    for (const auto& c : { Case { 1.0f, 0.0f, 2, 2.0e-6, 149900.0, 0.0 }, Case { 0.0f, 1.0f, 1, 2.0e-6, 51900.0, 60.0 },
                           Case { 5.0f, 3.0f, 6, 2.0e-6, 220000.0, 200.0 }, Case { 9.0f, 7.0f, 6, 2.0e-6, 220000.0, 200.0 } })
    {
        SCOPED_TRACE (testing::Message() << "timeconst " << c.timeconst << ", schpf " << c.schpf);
        MuSlotControls controls;
        controls.timeconst = c.timeconst;
        controls.schpf = c.schpf;
        const auto s = applied ({}, controls);

        EXPECT_EQ (s.second.sidechain.timeConstantPosition, c.position);
        EXPECT_EQ (s.second.sidechain.c1, c.c1);
        EXPECT_EQ (s.second.sidechain.r1, c.r1);
        EXPECT_EQ (s.second.sidechain.hpfHz, c.hz);

        // At 0 Hz the formula would give 1 - exp (0) = 0 as well; the separate branch demands that
        // zero exactly.
        if (c.hz > 0.0)
            EXPECT_NEAR (s.second.sidechain.hpfCoefficient, 1.0 - std::exp (-2.0 * std::numbers::pi * c.hz / mutest::rate), 1.0e-15);
        else
            EXPECT_EQ (s.second.sidechain.hpfCoefficient, 0.0) << "off leaves the sidechain unfiltered";
    }
}

TEST (MuSlotSettings, SlotIdentityFromRawValues)
{
    struct Case
    {
        float unit, mode, channelMode;
        MuSlotConfig expected;
    };

    // Unit 6.9 drops to 6 while mode 0.6 goes up to 1, so the two are not converted alike. NaN
    // must be caught before the conversion, since casting it to an integer is undefined; it ends
    // as unit 1.
    for (const auto& c : { Case { 1.0f, 0.0f, 0.0f, { 1, 0, 0 } }, Case { 6.9f, 0.6f, 1.4f, { 6, 1, 1 } },
                           Case { 0.0f, -3.0f, 9.0f, { 1, 0, 2 } }, Case { 12.0f, 1.0f, 2.0f, { 8, 1, 2 } },
                           Case { std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f, { 1, 0, 0 } } })
        EXPECT_EQ (readSlotConfig (c.unit, c.mode, c.channelMode), c.expected) << c.unit << " " << c.mode << " " << c.channelMode;
}

TEST (MuSlotSettings, GeometricBlend)
{
    // Both ends must come back exactly, and amounts outside 0 to 1 are held there. Halfway gives
    // sqrt (2 * 8) = 4, where a plain average would give 5.
    EXPECT_EQ (geometricBlend (-1.0, 2.0, 8.0), 2.0);
    EXPECT_EQ (geometricBlend (0.0, 2.0, 8.0), 2.0);
    EXPECT_NEAR (geometricBlend (0.5, 2.0, 8.0), 4.0, 1.0e-12);
    EXPECT_EQ (geometricBlend (1.0, 2.0, 8.0), 8.0);
    EXPECT_EQ (geometricBlend (3.0, 2.0, 8.0), 8.0);
}
