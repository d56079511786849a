#pragma once

#include <array>

namespace jx::opto
{
/** The settings the static curve depends on, as plain parameter values. */
struct OptoCurveSettings
{
    float peakReduction = 50.0f;
    bool limit = false;
    bool fastModel = false;
    float attack = 1.0f;
    float tail = 1.0f;
    float gainDb = 0.0f;
    float mix = 100.0f;
    int unit = 1;
    float outputDb = 0.0f;
    float calibration = 1.0f;
};

/** Input levels -60 .. 0 dB in steps of 1.5. */
inline constexpr int transferLevels = 41;

/** Input and output levels in dB, pair by pair: in0, out0, in1, out1, ... */
using OptoTransferCurve = std::array<double, 2 * transferLevels>;

/**
    The settled compression law of a fresh cell of the unit, measured at 1 kHz step rate with a
    slowly rising sine level (no reset between levels): make-up, dry/wet mix and output trim
    included, release, pair drift, tilt and colour left out. Outputs are floored at output - 70 dB.
*/
OptoTransferCurve measureOptoTransferCurve (const OptoCurveSettings& settings) noexcept;
} // namespace jx::opto
