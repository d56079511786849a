#pragma once

#include "shell/dsp/DspUtil.h"
#include "plugins/fet/dsp/FetDetector.h"
#include "plugins/fet/dsp/FetOutputStage.h"
#include "plugins/fet/dsp/FetSettings.h"
#include "plugins/fet/dsp/PrecisionComputer.h"

#include <algorithm>
#include <cmath>

namespace jx::fet
{
class FetChannel;

/**
    One complete FET compressor circuit: a JFET shunting a series resistor, closed by a side-chain
    detector on its output, with gate and peak limiter ("Crush 760"), the output stage blended in
    by the colour switch, and the feed-forward computer that replaces it all in "Precision".
    Voltages are circuit units: owners feed 2 x calibration volts per full-scale unit.
*/
struct FetCircuit
{
    // Gain cell and bias
    double pinchOff = -2.0;          // Vp
    double fetK = 0.00033;           // A/V^2
    double seriesR = 27000.0;        // ohms
    double asymmetry = 0.5;          // square-law asymmetry, 0.02..0.98
    FetDetector detector;

    // Expander / gate ("Crush 760")
    double gateRate = 96000.0;
    double gateThreshold = 0.01;     // linear; 0 = gate off
    bool gateHard = false;           // 1:20 instead of 1:2
    double gateAttackCoef = 0.0;     // envelope attack, 60 us
    double gateReleaseCoef = 0.0;
    double gateOpenCoef = 0.0;       // 0.4 ms
    double gateEnvelope = 0.0;
    double gateGain = 1.0;

    // Peak limiter ("Crush 760")
    double limiterRate = 96000.0;
    double limiterThreshold = 1.26;  // 1e9 = off
    bool limiterEmphasis = false;
    double limiterAttackCoef = 0.0;  // 0.25 ms
    double limiterReleaseCoef = 0.0; // 250 ms
    double limiterEmphasisCoef = 0.0;
    double limiterReduction = 0.0;
    double limiterEmphasisState = 0.0;

    FetOutputStage outputStage;
    PrecisionComputer precision;

    int model = fetModel::fet76;
    double bias = -2.05;             // resting gate voltage in use
    double biasTarget = -2.05;
    double inputScale = 12.0;
    double makeup = 1.0;             // 1 / resting cell gain
    double colour = 1.0;             // output-stage blend in use
    double colourTarget = 1.0;
    double lastOutput = 0.0;         // after makeup, before colour
    double fetMeter = 0.0;           // 0..1
    double fetMeterCoef = 0.0;       // 10 ms
    double biasCoef = 0.0;           // 10 ms
    double colourCoef = 0.0;         // 30 ms

    // Formed by configure from the values above, so that no sample divides by a constant: the
    // divider is the scarce unit per sample.
    double conductance = 1.0 / 27000.0;               // 1 / seriesR
    double inputToCurrent = 1.0 / (12.0 * 27000.0);   // 1 / (inputScale seriesR)
    double inverseInputScale = 1.0 / 12.0;
    double squareLaw = 0.0;                           // 2K (asymmetry - 1/2)
    double inverseGateThreshold = 1.0 / 0.01;
    double inverseLimiterThreshold = 1.0 / 1.26;

    /** Coefficients for a rate and the output stage's triode table. Building the table costs a
        few milliseconds: call it from prepareToPlay, never per block. */
    void prepare (double sampleRate);

    /** Applies a settings snapshot with the channel's supply and unit tolerances. The caller has
        set model, outputStage.stage and pinchOff. snap makes bias and colour jump to target. */
    void configure (const FetChannel& channel, const FetSettings& settings, bool snap) noexcept;

    /** One sample: runCell then runOutput. */
    double process (double x) noexcept { return runOutput (runCell (x)); }

    /** The first half of a sample: gate, gain cell and detector, the feedback loop that must
        run sample by sample. Returns the cell output ("Precision": the finished sample). */
    double runCell (double x) noexcept;

    /** runCell on two circuits (left and right) at once, the same bit for bit as two calls:
        xa and xb in, the cell outputs out. */
    static void runCellPair (FetCircuit& a, FetCircuit& b, double& xa, double& xb) noexcept;

    /** The second half: output stage and limiter, outside the feedback loop; resets the
        circuit on a poisoned state. */
    double runOutput (double cellOutput) noexcept;

    /** runOutput on two circuits (left and right) at once, the two output stages side by side
        so their long chains (tanh, iron core) overlap; results as from two runOutput calls. */
    static void runOutputPair (FetCircuit& a, FetCircuit& b, double& outA, double& outB) noexcept;

    /** The end of runOutputPair when both output stages ran: blends their results `staged` into
        the cell outputs by the given colours and finishes both samples. Returns true when either
        circuit had to reset (its output stage then starts again from rest). */
    static bool blendPair (FetCircuit& a, FetCircuit& b, double& outA, double& outB, DoublePair staged, DoublePair colours) noexcept;
    void reset() noexcept;

    /** Current gain reduction in dB, never above 0. */
    [[nodiscard]] double gainReductionDb() const noexcept;

    /** The linear gain behind gainReductionDb (models 0..2): 20 log10 of it, capped at 0 dB,
        is the reduction. For owners that need the dB value only now and then. */
    [[nodiscard]] double reductionGain() const noexcept;

    /** reductionGain's three factors, limiter x gate x cell in that order, for owners that read
        them at different times. */
    [[nodiscard]] double limiterFactor() const noexcept { return std::max (1.0 - limiterReduction, 1.0e-12); }
    [[nodiscard]] double gateFactor() const noexcept { return std::max (gateGain, 1.0e-12); }
    [[nodiscard]] double cellFactor() const noexcept;

    /** Starts the "Precision" computer at this reduction (dB, 0 or more). */
    void seedPrecisionGain (double reductionDb) noexcept { precision.seedPrecisionGain (reductionDb); }

    /** Small-signal cell gain for a gate voltage (1 while pinched off). */
    [[nodiscard]] double cellGain (double gateVoltage) const noexcept;

    /** Its reciprocal, 1 or more; what the per-sample paths use (no division). */
    [[nodiscard]] double cellAttenuation (double gateVoltage) const noexcept;

private:
    double runCellFront (double x) noexcept;   // runCell up to the detector, analogue models
    void runGate (double& x) noexcept;
    double runGainCell (double x) const noexcept;
    double runLimiter (double out) noexcept;
    double finishOutput (double out, bool& wasReset) noexcept;
};

inline double FetCircuit::cellAttenuation (double gateVoltage) const noexcept
{
    // 1 / cell gain = (2K (A - Vp) + 1/R) / (1/R), without the divisions.
    const double a = std::min (0.0, gateVoltage);
    return pinchOff >= a ? 1.0 : 2.0 * fetK * seriesR * (a - pinchOff) + 1.0;
}

inline double FetCircuit::cellFactor() const noexcept
{
    const double closedOverResting = cellAttenuation (bias) / cellAttenuation (bias + detector.control);
    return std::max (closedOverResting, 1.0e-12);
}

inline double FetCircuit::reductionGain() const noexcept
{
    // Limiter, gate and cell together as one product of the individually floored gains, so
    // that the dB value costs a single logarithm.
    return limiterFactor() * gateFactor() * cellFactor();
}

// The cell runs per sample in the owner's loop, so it is defined here to be inlined there.
namespace fet_detail
{
// About 110 dB above full scale: no real signal comes near, and everything downstream stays finite.
constexpr double largestInput = 1.0e6;

inline double sanitizeInput (double x) noexcept
{
    return std::isnan (x) ? 0.0 : std::clamp (x, -largestInput, largestInput);
}
} // namespace fet_detail

inline void FetCircuit::runGate (double& x) noexcept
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
        const double r = gateEnvelope * inverseGateThreshold;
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

inline double FetCircuit::runGainCell (double x) const noexcept
{
    const double a = std::min (0.0, bias + detector.control);
    if (pinchOff >= a)
        return x * inverseInputScale;

    // With v = u / R and b = 2K (A - Vp) + 1/R the cell solves q y^2 + b y - v = 0. The forms
    // below are that solution with the divisions folded together (fewer per sample).
    const double q = squareLaw;
    if (std::abs (q) < 1.0e-12)
        return x / (inputScale * (2.0 * fetK * seriesR * (a - pinchOff) + 1.0));

    // The root that stays finite as q -> 0.
    const double b = 2.0 * fetK * (a - pinchOff) + conductance;
    const double v = x * inputToCurrent;
    const double s = b >= 0.0 ? 1.0 : -1.0;
    return 2.0 * v / (b + s * std::sqrt (std::max (0.0, b * b + 4.0 * q * v)));
}

inline double FetCircuit::runCell (double x) noexcept
{
    x = fet_detail::sanitizeInput (x);

    if (model == fetModel::precision)
        return precision.process (x);

    const double out = runCellFront (x);
    detector.process (out);
    return out;
}

inline void FetCircuit::runCellPair (FetCircuit& a, FetCircuit& b, double& xa, double& xb) noexcept
{
    if (a.model == fetModel::precision || b.model == fetModel::precision)
    {
        xa = a.runCell (xa);
        xb = b.runCell (xb);
        return;
    }

    // The two circuits' steps taken in turns, so that each long operation of one (square
    // root, division, logarithm, exponential) is issued beside the other's.
    xa = a.runCellFront (fet_detail::sanitizeInput (xa));
    xb = b.runCellFront (fet_detail::sanitizeInput (xb));
    FetDetector::processPair (a.detector, b.detector, xa, xb);
}

inline double FetCircuit::runCellFront (double x) noexcept
{
    bias += (biasTarget - bias) * biasCoef;
    colour = flushDenormal (colour + (colourTarget - colour) * colourCoef);
    makeup = std::min (cellAttenuation (bias), 1000.0);   // 1 / max (resting gain, 0.001)

    if (model == fetModel::crush760)
        runGate (x);

    const double y = runGainCell (x);
    double out = inputScale * y * makeup;
    lastOutput = out;
    fetMeter = flushDenormal (fetMeter + (std::min (2.0 * std::abs (y), 1.0) - fetMeter) * fetMeterCoef);
    return out;
}
// Per sample after the output stages: inlined into the owners' loops.
inline double FetCircuit::runLimiter (double out) noexcept
{
    double d = out;
    if (limiterEmphasis)
    {
        limiterEmphasisState = flushDenormal (limiterEmphasisState + (out - limiterEmphasisState) * limiterEmphasisCoef);
        d = 2.0 * out - limiterEmphasisState;
    }
    const double over = std::max (0.0, std::abs (d) * inverseLimiterThreshold - 1.0);
    const double wanted = over > 0.0 ? 1.0 - (1.0 + 0.01 * over) / (1.0 + over) : 0.0;
    limiterReduction = flushDenormal (limiterReduction
        + (wanted - limiterReduction) * (wanted > limiterReduction ? limiterAttackCoef : limiterReleaseCoef));
    return out * (1.0 - limiterReduction);
}

inline double FetCircuit::finishOutput (double out, bool& wasReset) noexcept
{
    if (model == fetModel::crush760)
        out = runLimiter (out);

    // Last line of defence: a state poisoned from outside must not silence the unit for good.
    if (! std::isfinite (out) || ! std::isfinite (detector.control))
    {
        reset();
        wasReset = true;
        return 0.0;
    }
    return out;
}

inline bool FetCircuit::blendPair (FetCircuit& a, FetCircuit& b, double& outA, double& outB, DoublePair staged, DoublePair colours) noexcept
{
    const DoublePair out = pairOf (outA, outB);
    const DoublePair blended = out + (staged - out) * colours;
    bool wasReset = false;
    outA = a.finishOutput (blended[0], wasReset);
    outB = b.finishOutput (blended[1], wasReset);
    return wasReset;
}
} // namespace jx::fet
