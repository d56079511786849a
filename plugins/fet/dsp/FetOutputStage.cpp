/*
 * Sets up the output stage before audio runs: the smoothing coefficients, cleared signal state and
 * a lookup table of the triode's curve. The table comes from solving tube current against the load
 * resistor at each grid voltage, so per-sample code only has to interpolate. The coefficients
 * depend on the sample rate, so a new rate needs prepare() again.
 */
#include "plugins/fet/dsp/FetOutputStage.h"

#include "shell/dsp/DspUtil.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace jx::fet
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

constexpr double gridSwing = FetOutputStage::gridSwing;

// Tube current in mA for a plate and a grid voltage.
double triodeCurrent (double plate, double grid) noexcept
{
    if (plate <= 0.0)
        return 0.0;
    double e = kp * (inverseMu + grid / std::sqrt (plate * plate + kvb));
    // Beyond 30, log1p(exp(e)) equals e to about 1e-13, so skipping it loses nothing and keeps exp
    // from overflowing.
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
        // Load current falls and tube current rises with plate voltage, so they cross once; a
        // positive difference puts the crossing above mid.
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
        // More bias means less current, so plain substitution would swing around the solution;
        // averaging with the previous value damps that.
        cathodeBias = (cathodeBias + triodeCurrent (plate, -cathodeBias) * cathodeKiloOhms) / 2.0;
    }

    const double quiescent = triodePlateVoltage (-cathodeBias);
    std::array<double, triodePoints> raw {};
    for (int i = 0; i < triodePoints; ++i)
    {
        const double grid = i * 2.0 * gridSwing / (triodePoints - 1) - gridSwing - cathodeBias;
        raw[(std::size_t) i] = quiescent - triodePlateVoltage (grid);
    }

    // Entries 511 and 513 lie two steps of 12/1024 V apart, around the operating point at 512.
    // Dividing by this slope gives small signals unity gain.
    const double smallSignalGain = (raw[513] - raw[511]) / 0.0234375;
    const double scale = std::max (smallSignalGain, 1.0);
    for (int i = 0; i < triodePoints; ++i)
        triodeTable[(std::size_t) i] = raw[(std::size_t) i] / scale;
}
} // namespace jx::fet
