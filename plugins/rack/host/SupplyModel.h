#pragma once

#include <array>
#include <cstdint>

namespace jx::rack
{
inline constexpr int kRackPositions = 8;

/** The rack's supply controls for one block. */
struct SupplySettings
{
    bool broadcast = false;       // chassis character: Broadcast sags and hums more than Console
    double crosstalk = 0.5;       // 0..1; the sag depth scales with it
    double sag = 1.0;             // 0..8
    double ripple = 1.0;          // 0..8
    double busbar = 1.0;          // 0..8
};

/** Slot fields are written by other processes: anything non-finite or negative counts as 0 and
    values beyond these bounds are held at them, so no unit can make the supply non-finite. */
struct LoadBounds
{
    static constexpr double level = 1.0;
    static constexpr double draw = 4.0;
    static constexpr double constant = 4.0;   // idleDraw and levelDraw
};

/** A value from outside clamped to [0, upper]; NaN and negative values give 0. */
double boundedInput (double value, double upper) noexcept;

/** One unit's current: (levelDraw × level + idleDraw) × draw, with every input bounded. */
double unitLoad (float levelDraw, float level, float idleDraw, float draw) noexcept;

/** exp(−blockSize / (sampleRate × 0.02)): one 20 ms smoothing step per block. */
double blockSmoothing (int blockSize, double sampleRate) noexcept;

/** Supply gain the frame settles at for the summed load; never below 0.25. */
double sagTarget (const SupplySettings& settings, double loadSum) noexcept;

/** Mains-ripple level the frame settles at for the summed load. */
double rippleTarget (const SupplySettings& settings, double loadSum) noexcept;

/** Relative voltage drop at each rack position. The bus is fed at position 0, so a segment
    carries the current of every unit at or below it and the drops accumulate downwards.
    loadAtPosition is 0 for empty positions. */
std::array<float, kRackPositions> busbarDrops (const std::array<double, kRackPositions>& loadAtPosition,
                                               double busbarSetting) noexcept;

/** Tolerance (samples) within which a unit counts as in step with the rack:
    max(2 × blockSize, trunc(sampleRate × 0.1)). */
int64_t stepTolerance (int blockSize, double sampleRate) noexcept;

/** |a − b| ≤ tolerance without overflow for any pair of 64-bit positions. */
bool withinSamples (int64_t a, int64_t b, int64_t tolerance) noexcept;

/** A sample rate from a slot is usable when finite and within what any host runs at. */
bool isPlausibleSampleRate (double rate) noexcept;
} // namespace jx::rack
