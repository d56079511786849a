#pragma once

#include "iron/IronCore.h"

#include <array>

namespace jx
{
/** Plate voltage (V) of the output triode for a grid voltage, at its 300 V / 100 kOhm load. */
[[nodiscard]] double triodePlateVoltage (double gridVoltage) noexcept;

/**
    Output amplifier and output transformer of one FET circuit: a "Class A", "Push-Pull" or
    "Triode" curve driven by the drive control, then a transformer on the shared iron core.
*/
struct FetOutputStage
{
    static constexpr int triodePoints = 1025;

    int stage = 0;                 // fetStage::classA / pushPull / triode
    double drive = 1.0;            // effective drive
    double supplyFactor = 1.0;     // half-strength supply sag, always > 0
    double ironBlend = 0.6;        // share of the core's nonlinearity added to the signal
    std::array<double, triodePoints> triodeTable {};
    IronCore core;
    double rate = 96000.0;
    double meterCoef = 0.0;        // 10 ms
    double ironLowpassCoef = 0.0;  // 30 Hz
    double dcCoef = 0.0;           // 8 Hz
    double evenTrack = 0.0;        // smoothed square of the stage output
    double driveMeter = 0.0;       // 0..1
    double ironLowpass = 0.0;      // what drives the core
    double dcTrack = 0.0;          // output DC, subtracted

    void prepare (double sampleRate);
    void reset() noexcept;
    void buildTriodeTable();
    double process (double x) noexcept;
};
} // namespace jx
