#include "fet/dsp/FetOutputStage.h"

#include "dsp/DspUtil.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace jx
{
namespace
{
constexpr double inverseMu = 0.01;          // amplification 100
constexpr double kp = 600.0;
constexpr double kvb = 300.0;
constexpr double currentExponent = 1.4;
constexpr double kg1 = 1060.0;
constexpr double plateSupply = 300.0;       // V
constexpr double plateLoad = 100000.0;      // ohms
constexpr double cathodeKiloOhms = 1.2;     // 1200 ohms, currents in mA
constexpr int bisectionSteps = 60;

constexpr double gridSwing = 6.0;           // the table spans -6..+6 V
constexpr double fluxToSignal = 130622.52608852106;

// Tube current in mA for a plate and a grid voltage.
double triodeCurrent (double plate, double grid) noexcept
{
    if (plate <= 0.0)
        return 0.0;
    double e = kp * (inverseMu + grid / std::sqrt (plate * plate + kvb));
    if (e <= 30.0)
        e = std::log1p (std::exp (e));
    const double e1 = plate / kp * e;
    return e1 > 0.0 ? 2000.0 / kg1 * std::pow (e1, currentExponent) : 0.0;
}
} // namespace

double triodePlateVoltage (double gridVoltage) noexcept
{
    double lo = 0.001, hi = plateSupply;
    for (int i = 0; i < bisectionSteps; ++i)
    {
        const double mid = (lo + hi) / 2.0;
        const double loadCurrent = (plateSupply - mid) / plateLoad * 1000.0;
        if (loadCurrent - triodeCurrent (mid, gridVoltage) > 0.0)
            lo = mid;
        else
            hi = mid;
    }
    return (lo + hi) / 2.0;
}

void FetOutputStage::prepare (double sampleRate)
{
    rate = sampleRate;
    meterCoef = onePoleForTime (0.01, sampleRate);
    ironLowpassCoef = onePoleForFrequency (30.0, sampleRate);
    dcCoef = onePoleForFrequency (8.0, sampleRate);
    buildTriodeTable();
    reset();
}

void FetOutputStage::reset() noexcept
{
    evenTrack = driveMeter = ironLowpass = dcTrack = 0.0;
    core.reset();
    langevinTables();
}

void FetOutputStage::buildTriodeTable()
{
    // Self-biased operating point: the cathode resistor carries the tube's own current.
    double cathodeBias = 1.0;
    for (int i = 0; i < 40; ++i)
    {
        const double plate = triodePlateVoltage (-cathodeBias);
        cathodeBias = (cathodeBias + triodeCurrent (plate, -cathodeBias) * cathodeKiloOhms) / 2.0;
    }

    const double quiescent = triodePlateVoltage (-cathodeBias);
    std::array<double, triodePoints> raw {};
    for (int i = 0; i < triodePoints; ++i)
    {
        const double grid = i * 2.0 * gridSwing / (triodePoints - 1) - gridSwing - cathodeBias;
        raw[(std::size_t) i] = quiescent - triodePlateVoltage (grid);
    }

    const double smallSignalGain = (raw[513] - raw[511]) / 0.0234375;
    const double scale = std::max (smallSignalGain, 1.0);
    for (int i = 0; i < triodePoints; ++i)
        triodeTable[(std::size_t) i] = raw[(std::size_t) i] / scale;
}

// Constant divisions are written as multiplications: the divider is the scarce unit per sample.
double FetOutputStage::process (double x) noexcept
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
