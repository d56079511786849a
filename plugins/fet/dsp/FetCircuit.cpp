/*
 * Derives a compressor circuit's smoothing coefficients from the sample rate, returns its state to
 * rest, finishes cell outputs and reports the gain reduction. prepare stores the rates that
 * configure later reads, so it comes first. The output functions take what runCell or runCellPair
 * produced, and finishOutput calls back into reset when a sample or the control voltage is not
 * finite.
 */
#include "plugins/fet/dsp/FetCircuit.h"

#include "shell/dsp/DspUtil.h"

#include <algorithm>
#include <cmath>

namespace jx::fet
{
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

// Settings survive: bias and colour jump to their targets, and makeup is rebuilt from that bias.
// With pinchOff -2 and bias -2.05 the cell is pinched off, so makeup is 1.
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

double FetCircuit::runOutput (double out) noexcept
{
    if (model == fetModel::precision)
        return out;

    // Below this blend the stage is not run at all, so its state stays frozen until colour rises
    // again.
    if (colour > 1.0e-4)
        out += (outputStage.process (out) - out) * colour;

    bool wasReset = false;
    return finishOutput (out, wasReset);
}

void FetCircuit::runOutputPair (FetCircuit& a, FetCircuit& b, double& outA, double& outB) noexcept
{
    const bool bothColoured = a.model != fetModel::precision && b.model != fetModel::precision
                           && a.colour > 1.0e-4 && b.colour > 1.0e-4
                           && a.outputStage.stage == b.outputStage.stage;
    if (! bothColoured)
    {
        outA = a.runOutput (outA);
        outB = b.runOutput (outB);
        return;
    }

    const DoublePair staged = FetOutputStage::processPair (a.outputStage, b.outputStage, pairOf (outA, outB));
    blendPair (a, b, outA, outB, staged, pairOf (a.colour, b.colour));
}

double FetCircuit::gainReductionDb() const noexcept
{
    if (model == fetModel::precision)
        return precision.reductionDb;
    // Each factor is floored at 1e-12, so a zero gain still gives the logarithm a positive
    // argument.
    return std::min (0.0, 20.0 * std::log10 (reductionGain()));
}
} // namespace jx::fet
