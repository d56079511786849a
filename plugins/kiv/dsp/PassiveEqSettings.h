#pragma once

#include <cstdint>

namespace jx::kiv
{
/** One program-EQ unit's settings, as the engine takes them once a block. */
struct PassiveEqSettings
{
    double lowBoost = 0.0;      // pots 0..1 (parameter value / 10)
    double lowAtten = 0.0;
    std::int32_t lowFreq = 2;   // 20, 30, 60, 100 Hz
    double highBoost = 0.0;
    double bandwidth = 0.5;
    std::int32_t highFreq = 4;  // 3, 4, 5, 8, 10, 12, 16 kHz
    double highAtten = 0.0;
    std::int32_t highAttenFreq = 1;   // 5, 10, 20 kHz
    double midLowPeak = 0.0;
    std::int32_t midLowFreq = 1;      // 200, 300, 500, 700, 1000 Hz
    double midDip = 0.0;
    std::int32_t midDipFreq = 4;      // 200 Hz .. 7 kHz in eleven steps
    double midHighPeak = 0.0;
    std::int32_t midHighFreq = 2;     // 1.5, 2, 3, 4, 5 kHz
    double core = 1.0;                // core-size factor 0.25..4
    std::int32_t unit = 1;            // 1..8
    std::int32_t termination = 0;     // "600R Term", "Unterm", "Bridge"
    std::int32_t feedback = 2;        // 2 is the calibrated setting
    double pairDrift = 0.0;
    bool programOn = true;
    bool midOn = true;
    bool colorOn = true;
    bool serviceMod500 = false;
    bool secondChannel = false;

    /** Every field in its range; non-finite values take their neutral value. */
    [[nodiscard]] PassiveEqSettings normalised() const noexcept;

    /** Same selectors, unit, termination, feedback, switches and pair drift (to 1/64): no
        crossfade is needed between the two. */
    [[nodiscard]] bool sameStructure (const PassiveEqSettings& other) const noexcept;
};
} // namespace jx::kiv
