#pragma once

#include "dsp/DspUtil.h"
#include "iron/IronCore.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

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
    static constexpr double gridSwing = 6.0;            // the triode table spans -6..+6 V
    static constexpr double fluxToSignal = 130622.52608852106;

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
// Per sample inside the circuit, so defined here to be inlined there. Constant divisions are
// written as multiplications: the divider is the scarce unit per sample.
inline double FetOutputStage::process (double x) noexcept
{
    const double k = drive / supplyFactor;   // a sagging supply drives the stage harder
    double shaped = 0.0, slope = k, meter = 0.0;

    switch (stage)
    {
        case 1: // push-pull
        {
            slope = 0.6 * k;
            const double u = slope * x;
            const double y = 1.5 * tanhFast (u * (1.0 / 1.5));
            evenTrack += (y * y - evenTrack) * meterCoef;
            shaped = y + 0.015 * (y * y - evenTrack);
            meter = std::min (std::abs (u) * (1.0 / 1.5), 1.0);
            break;
        }
        case 2: // triode
        {
            slope = 6.0 * k;
            const double u = slope * x;
            const double clamped = std::isnan (u) ? 0.0 : std::clamp (u, -gridSwing, gridSwing);
            const double p = (clamped + gridSwing) * ((triodePoints - 1) / (2.0 * gridSwing));
            const int i = std::clamp ((int) p, 0, triodePoints - 2);
            shaped = triodeTable[(std::size_t) i] + (triodeTable[(std::size_t) i + 1] - triodeTable[(std::size_t) i]) * (p - i);
            meter = std::min (std::abs (u) * (1.0 / gridSwing), 1.0);
            break;
        }
        default: // class A
        {
            const double u = k * x;
            const double y = 3.0 * tanhFast (u * (1.0 / 3.0));
            evenTrack += (y * y - evenTrack) * meterCoef;
            shaped = y + 0.015 * (y * y - evenTrack);
            meter = std::min (std::abs (u) * (1.0 / 3.0), 1.0);
            break;
        }
    }

    driveMeter = flushDenormal (driveMeter + (meter - driveMeter) * meterCoef);
    evenTrack = flushDenormal (evenTrack);
    const double z = shaped / slope;

    ironLowpass = flushDenormal (ironLowpass + (z - ironLowpass) * ironLowpassCoef);
    const double flux = core.step (30.0 * ironLowpass);
    const double f = (flux * (1.0 / fluxToSignal) - ironLowpass) * ironBlend + z;

    dcTrack = flushDenormal (dcTrack + (f - dcTrack) * dcCoef);
    return (f - dcTrack) * supplyFactor;
}
} // namespace jx
