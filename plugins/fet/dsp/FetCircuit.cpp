#include "fet/dsp/FetCircuit.h"

#include "dsp/DspUtil.h"

#include <algorithm>
#include <cmath>

namespace jx
{
namespace
{
// About 110 dB above full scale: no real signal comes near, and everything downstream stays finite.
constexpr double largestInput = 1.0e6;

double sanitizeInput (double x) noexcept
{
    return std::isnan (x) ? 0.0 : std::clamp (x, -largestInput, largestInput);
}
} // namespace

void FetCircuit::prepare (double sampleRate)
{
    detector.prepare (sampleRate);

    gateRate = sampleRate;
    gateAttackCoef = onePoleForTime (60.0e-6, sampleRate);
    gateOpenCoef = onePoleForTime (0.4e-3, sampleRate);
    gateReleaseCoef = onePoleForTime (0.025, sampleRate);
    gateEnvelope = 0.0;
    gateGain = 1.0;

    limiterRate = sampleRate;
    limiterAttackCoef = onePoleForTime (0.25e-3, sampleRate);
    limiterReleaseCoef = onePoleForTime (0.25, sampleRate);
    limiterEmphasisCoef = onePoleForFrequency (3183.0, sampleRate);
    limiterReduction = limiterEmphasisState = 0.0;

    outputStage.prepare (sampleRate);
    langevinTables();
    precision.prepare (sampleRate);

    colourCoef = onePoleForTime (0.03, sampleRate);
    fetMeterCoef = onePoleForTime (0.01, sampleRate);
    biasCoef = onePoleForTime (0.01, sampleRate);
}

void FetCircuit::reset() noexcept
{
    detector.reset();
    gateEnvelope = 0.0;
    gateGain = 1.0;
    limiterReduction = limiterEmphasisState = 0.0;
    outputStage.reset();
    langevinTables();
    precision.reset();
    colour = colourTarget;
    bias = biasTarget;
    lastOutput = 0.0;
    fetMeter = 0.0;
    makeup = std::min (cellAttenuation (bias), 1000.0);
}

double FetCircuit::cellGain (double gateVoltage) const noexcept
{
    return 1.0 / cellAttenuation (gateVoltage);
}

void FetCircuit::runGate (double& x) noexcept
{
    const double e = std::abs (x);
    gateEnvelope = flushDenormal (gateEnvelope + (e - gateEnvelope) * (e > gateEnvelope ? gateAttackCoef : gateReleaseCoef));

    if (gateThreshold <= 0.0)
    {
        gateGain += (1.0 - gateGain) * gateOpenCoef;
    }
    else
    {
        // The envelope r below the threshold asks for r (1:2) or r^19 (1:20) as gain, at most
        // 20 dB down: 10^(-depth / 20) with depth = -20 log10 r, without the log and the power.
        const double r = gateEnvelope / std::max (gateThreshold, 1.0e-9);
        double target = 1.0;
        if (r < 1.0)
        {
            const double r2 = r * r, r4 = r2 * r2, r8 = r4 * r4, r16 = r8 * r8;
            target = std::max (gateHard ? r16 * r2 * r : r, 0.1);
        }
        gateGain += (target - gateGain) * (target > gateGain ? gateOpenCoef : gateReleaseCoef);
    }
    x *= gateGain;
}

double FetCircuit::runGainCell (double x) const noexcept
{
    const double a = std::min (0.0, bias + detector.control);
    if (pinchOff >= a)
        return x / inputScale;

    // With v = u / R and b = 2K (A - Vp) + 1/R the cell solves q y^2 + b y - v = 0. The forms
    // below are that solution with the divisions folded together (fewer per sample).
    const double q = 2.0 * fetK * (asymmetry - 0.5);
    if (std::abs (q) < 1.0e-12)
        return x / (inputScale * (2.0 * fetK * seriesR * (a - pinchOff) + 1.0));

    // The root that stays finite as q -> 0.
    const double b = 2.0 * fetK * (a - pinchOff) + 1.0 / seriesR;
    const double v = x / (inputScale * seriesR);
    const double s = b >= 0.0 ? 1.0 : -1.0;
    return 2.0 * v / (b + s * std::sqrt (std::max (0.0, b * b + 4.0 * q * v)));
}

double FetCircuit::runLimiter (double out) noexcept
{
    double d = out;
    if (limiterEmphasis)
    {
        limiterEmphasisState = flushDenormal (limiterEmphasisState + (out - limiterEmphasisState) * limiterEmphasisCoef);
        d = 2.0 * out - limiterEmphasisState;
    }
    const double over = std::max (0.0, std::abs (d) / limiterThreshold - 1.0);
    const double wanted = over > 0.0 ? 1.0 - (1.0 + 0.01 * over) / (1.0 + over) : 0.0;
    limiterReduction = flushDenormal (limiterReduction
        + (wanted - limiterReduction) * (wanted > limiterReduction ? limiterAttackCoef : limiterReleaseCoef));
    return out * (1.0 - limiterReduction);
}

double FetCircuit::process (double x) noexcept
{
    x = sanitizeInput (x);

    if (model == fetModel::precision)
        return precision.process (x);

    bias += (biasTarget - bias) * biasCoef;
    colour = flushDenormal (colour + (colourTarget - colour) * colourCoef);
    makeup = std::min (cellAttenuation (bias), 1000.0);   // 1 / max (resting gain, 0.001)

    if (model == fetModel::crush760)
        runGate (x);

    const double y = runGainCell (x);
    double out = inputScale * y * makeup;
    lastOutput = out;
    fetMeter = flushDenormal (fetMeter + (std::min (2.0 * std::abs (y), 1.0) - fetMeter) * fetMeterCoef);

    detector.process (out);

    if (colour > 1.0e-4)
        out += (outputStage.process (out) - out) * colour;

    if (model == fetModel::crush760)
        out = runLimiter (out);

    // Last line of defence: a state poisoned from outside must not silence the unit for good.
    if (! std::isfinite (out) || ! std::isfinite (detector.control))
    {
        reset();
        return 0.0;
    }
    return out;
}

double FetCircuit::gainReductionDb() const noexcept
{
    if (model == fetModel::precision)
        return precision.reductionDb;
    return std::min (0.0, 20.0 * std::log10 (reductionGain()));
}
} // namespace jx
