#pragma once

#include "MuStage.h"
#include "shell/dsp/UnitScatter.h"

#include <array>
#include <cstdint>

namespace jx::mu
{
/** What makes a settings slot: a change of any of these is crossfaded between two slots. */
struct MuSlotConfig
{
    std::int32_t unit = 1;          // 1..8
    std::int32_t mode = 0;          // 0 Mastering, 1 Broadcast
    std::int32_t channelMode = 0;   // 0 Linked, 1 Dual Mono, 2 Mid-Side

    bool operator== (const MuSlotConfig&) const = default;
};

/** One measured unit: how far its two tube pairs differ, where its bias sits, how hot its
    sidechain runs. */
struct MuUnit
{
    double pairImbalance;
    double biasOffsetVolts;
    double sidechainFactor;
};

/** Units 1..8 (row = unit - 1). */
inline constexpr std::array<MuUnit, 8> muUnitTable { {
    { 0.010, 0.00, 1.00 },
    { 0.030, -0.15, 1.03 },
    { 0.045, 0.20, 0.97 },
    { 0.025, -0.30, 1.05 },
    { 0.060, 0.10, 0.95 },
    { 0.080, -0.20, 1.06 },
    { 0.035, 0.30, 0.99 },
    { 0.055, -0.10, 1.02 },
} };

/** The live controls that act on a slot without a crossfade, in plain parameter values. */
struct MuSlotControls
{
    float timeconst = 1.0f;   // choice index 0..5
    float schpf = 0.0f;       // choice index 0..3
    float bias = 0.0f;        // -1..1
    float iron = 1.0f;        // 0.5..2
    float pair = 0.0f;        // 0..1
};

/** The slot identity from the raw parameter values: unit truncated and held in 1..8, the two
    choices rounded. */
MuSlotConfig readSlotConfig (float unit, float mode, float channelMode) noexcept;

/** p <= 0: a; p >= 1: b; between them a geometric path, a (b/a)^p. */
double geometricBlend (double p, double a, double b) noexcept;

/** The unit a unit's second pair drifts towards (the rack's rule). */
using jx::partnerUnit;

/** The grid bias for the Bias control before the unit's offset and the clamps. */
double biasLawVolts (double bias) noexcept;

/**
    Writes every host-set field of a slot's two stages (all but the supply factor) from the
    slot's identity and the live controls. The first stage is the unit's own pair; the second
    drifts towards the partner unit with `pair` and always carries 13 % more imbalance.
*/
void applySlotSettings (MuStage& first, MuStage& second, const MuSlotConfig& config,
                        const MuSlotControls& controls) noexcept;
} // namespace jx::mu
