/*
 * Turns raw parameter values into the host-set fields of a slot's two stages. readSlotConfig holds
 * the identity to valid values first. applySlotSettings then looks up the rows of the unit and its
 * partner, and the file's helpers write the mode, filter and bias fields of both stages.
 * Non-finite pair and bias values read as 0, and a NaN choice reads as its first entry.
 */
#include "MuSlotSettings.h"

#include <algorithm>
#include <cmath>

namespace jx::mu
{
namespace
{
struct ModeConstants
{
    double thresholdBase, ironBase, ironLowHz, dcHz, sidechainGain;
};

constexpr ModeConstants mastering { 0.1, 5.0, 20.0, 7.0, 8.5 };
constexpr ModeConstants broadcast { 0.05, 30.0, 28.0, 10.0, 13.0 };

constexpr std::array<double, 4> sidechainCornersHz { 0.0, 60.0, 100.0, 200.0 };

constexpr double lowestBiasVolts = -26.0;
constexpr double highestBiasVolts = -2.5;

// The value is held to 0..last before rounding, so lround never sees an infinity or a huge number.
// Halves round up: 2.5 gives 3.
int roundedIndex (float value, int last) noexcept
{
    // NaN lands on the first entry.
    const float held = value > 0.0f ? (value < (float) last ? value : (float) last) : 0.0f;
    return (int) std::lround (held);
}

const MuUnit& unitRow (int unit) noexcept
{
    return muUnitTable[(std::size_t) (std::clamp (unit, 1, 8) - 1)];
}

// updateIron comes last, once the iron fields and dcHz hold the new mode's values.
void applyMode (MuStage& stage, const ModeConstants& mode, double sidechainFactor, float iron) noexcept
{
    stage.sidechain.thresholdBase = mode.thresholdBase;
    stage.ironBase = mode.ironBase;
    stage.ironLowHz = mode.ironLowHz;
    stage.dcHz = mode.dcHz;
    stage.ironValue = (double) iron;
    stage.sidechain.sidechainGain = mode.sidechainGain * sidechainFactor;
    stage.updateIron();
}

// One-pole coefficient, 1 - e^(-2 pi hz / rate): 100 Hz at a rate of 48000 gives about 0.013. It
// reads the stage's sidechainRate, so the rate must be set first.
void applySidechainFilter (MuStage& stage, double hz) noexcept
{
    stage.sidechain.hpfHz = hz;
    stage.sidechain.hpfCoefficient = hz > 0.0 ? 1.0 - std::exp (-2.0 * 3.141592653589793 * hz / stage.sidechain.sidechainRate)
                                              : 0.0;
}
} // namespace

MuSlotConfig readSlotConfig (float unit, float mode, float channelMode) noexcept
{
    MuSlotConfig config;
    // The comparisons send NaN to 1, and the cast sees only values between 1 and 8: 7.9 gives 7.
    config.unit = unit > 1.0f ? (unit < 8.0f ? (std::int32_t) unit : 8) : 1;
    config.mode = roundedIndex (mode, 1);
    config.channelMode = roundedIndex (channelMode, 2);
    return config;
}

double geometricBlend (double p, double a, double b) noexcept
{
    if (p <= 0.0)
        return a;

    if (p >= 1.0)
        return b;

    // Needs a nonzero a and a ratio b / a above zero: 0.01 and 0.04 at p = 0.5 meet at 0.02.
    return a * std::pow (b / a, p);
}

// b = -1 gives -24.2 V, 0 gives -7.2 V and 1 gives -2.5 V.
double biasLawVolts (double b) noexcept
{
    // Steeper and curved on the cold side, so the bottom of the control reaches deep cut-off.
    const double v = b >= 0.0 ? 4.7 * b : (1.5 * b * b + 1.0) * (6.8 * b);
    return v - 7.2;
}

void applySlotSettings (MuStage& first, MuStage& second, const MuSlotConfig& config,
                        const MuSlotControls& controls) noexcept
{
    const auto& own = unitRow (config.unit);
    const auto& partner = unitRow (partnerUnit (config.unit));
    const double p = std::isfinite (controls.pair) ? (double) controls.pair : 0.0;

    first.imbalance = own.pairImbalance;
    second.imbalance = geometricBlend (p, own.pairImbalance, partner.pairImbalance) * 1.13;

    const int position = roundedIndex (controls.timeconst, 5) + 1;
    first.sidechain.loadTimeConstant (position);
    second.sidechain.loadTimeConstant (position);

    const auto& mode = config.mode == 1 ? broadcast : mastering;
    applyMode (first, mode, own.sidechainFactor, controls.iron);
    applyMode (second, mode, geometricBlend (p, own.sidechainFactor, partner.sidechainFactor), controls.iron);

    const double corner = sidechainCornersHz[(std::size_t) roundedIndex (controls.schpf, 3)];
    applySidechainFilter (first, corner);
    applySidechainFilter (second, corner);

    // Offsets can be zero or negative, so the second pair's is blended linearly.
    const double law = biasLawVolts (std::isfinite (controls.bias) ? (double) controls.bias : 0.0);
    const double drifted = p <= 0.0 ? own.biasOffsetVolts
                         : p >= 1.0 ? partner.biasOffsetVolts
                                    : own.biasOffsetVolts + (partner.biasOffsetVolts - own.biasOffsetVolts) * p;
    // The clamp follows the offset. At full bias the law already sits on the upper limit, so a
    // positive offset has no effect there.
    first.gridBiasTarget = std::clamp (law + own.biasOffsetVolts, lowestBiasVolts, highestBiasVolts);
    second.gridBiasTarget = std::clamp (law + drifted, lowestBiasVolts, highestBiasVolts);
}
} // namespace jx::mu
