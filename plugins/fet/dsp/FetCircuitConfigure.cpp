/*
 * Turns a settings snapshot, the channel's supply and its unit tolerances into the values the
 * per-sample code reads. The model picks a detector law, either a level above an offset or a dB
 * curve with knee and ratio, and the supply share h scales the thresholds of both. The circuit
 * must be prepared first, because the time constants use its stored rates. Bias and colour only
 * get new targets unless snap is set.
 */
#include "plugins/fet/dsp/FetChannel.h"
#include "plugins/fet/dsp/FetCircuit.h"

#include "shell/dsp/DspUtil.h"
#include "shell/dsp/UnitScatter.h"

#include <algorithm>
#include <cmath>

namespace jx::fet
{
namespace
{
struct DetectorLaw
{
    double gain = 1.0;
    bool dbMode = false;
    double kneeDb = 3.0;
    double thresholdFactor = 0.3;
};

DetectorLaw detectorLawFor (const FetSettings& s, const FetUnitTolerances& tolerances) noexcept
{
    DetectorLaw law;
    switch (s.model)
    {
        case fetModel::fet76:
        {
            const auto network = ratioButtonNetwork (s.r4, s.r8, s.r12, s.r20);
            // A zero gain removes the level from the FET law, so the target control falls to 0 and
            // the cell is left at its bias.
            law.gain = network.any && ! s.atkoff ? network.detectorGain : 0.0;
            law.thresholdFactor = (1.0 + tolerances.threshold) * network.thresholdFactor;
            break;
        }
        case fetModel::crush760:
            law.dbMode = true;
            law.gain = s.ratio <= 1.001 ? 0.0 : 1.0;
            break;
        case fetModel::germanium:
            law.dbMode = true;
            law.kneeDb = germaniumKneeDb (s.knee);
            break;
        default: // the "Precision" path does not use the detector
            break;
    }
    return law;
}

double baseAsymmetry (const FetSettings& s) noexcept
{
    switch (s.model)
    {
        case fetModel::fet76: return s.rev ? 0.22 : 0.5;
        case fetModel::germanium: return s.dirty ? 0.12 : 0.47;
        default: return 0.5;
    }
}

double effectiveDrive (const FetSettings& s) noexcept
{
    // The floor keeps the stage from dividing by a zero slope; the ceiling keeps it finite.
    const double drive = std::clamp (s.drive, 0.01, 100.0);
    // Up to 1 the drive is used as it is; above that a cubic term is added, which starts at zero
    // so the curve has no step. A drive of 3 gives 3 + 6 x 8 = 51 in class A and 3 + 1.5 x 8 = 15
    // otherwise.
    if (drive <= 1.0)
        return drive;
    const double expansion = s.stage == fetStage::classA ? 6.0 : 1.5;
    const double excess = drive - 1.0;
    return drive + expansion * excess * excess * excess;
}
} // namespace

double halfStrengthSupply (double supply) noexcept
{
    // The supply comes from another process: garbage means nominal, a dead rail is held at 0.
    const double rail = std::isfinite (supply) ? std::clamp (supply, 0.0, FetChannel::maximumSupply) : 1.0;
    return railShare (rail, 0.5);
}

void FetCircuit::configure (const FetChannel& channel, const FetSettings& settings, bool snap) noexcept
{
    const FetSettings s = snapFetSettings (settings);
    const FetUnitTolerances& tolerances = channel.unitTolerances;
    const double vp = pinchOff;
    const double rate = detector.rate;
    const double h = halfStrengthSupply (channel.supply);

    const DetectorLaw law = detectorLawFor (s, tolerances);
    detector.gain = law.gain;
    detector.dbMode = law.dbMode;
    detector.offset = h * law.thresholdFactor;
    // The supply share becomes a dB shift: h = 0.5 moves a threshold of -24 to about -30. The
    // floor keeps the logarithm finite when h is 0.
    detector.thresholdDb = s.thresh + 20.0 * std::log10 (std::max (h, 1.0e-12));
    // In the dB law a ratio of 1 makes the exponent zero, which is how a law gain of 0 switches
    // compression off there.
    detector.ratio = law.dbMode && law.gain <= 0.0 ? 1.0 : s.ratio;
    detector.kneeDb = law.kneeDb;
    detector.levelOffsetDb = 20.0 * std::log10 (2.0);
    detector.updateQuietLevel();

    const bool programRelease = s.model == fetModel::crush760 && s.autorel;
    detector.autoRelease = programRelease;
    // With auto release this is the slow rate; the detector uses its 30 ms one while control
    // stands more than 5 % above its tracker.
    const double releaseMs = programRelease ? 800.0 : s.release;
    detector.attackCoef = onePoleForTime (std::max (s.attack, 0.001) * 0.001, rate);
    detector.releaseCoef = onePoleForTime (std::max (releaseMs, 1.0) * 0.001, rate);

    detector.highPassHz = s.schpf;
    detector.highPassCoef = s.schpf > 0.0 ? onePoleForFrequency (s.schpf, rate) : 0.0;

    detector.emphasisOn = s.scemph && s.model != fetModel::crush760;
    limiterEmphasis = s.scemph && s.model == fetModel::crush760;

    // Bias shifts the asymmetry and also magnifies its distance from 0.5. From a base of 0.5 with
    // no tolerance, a bias of 0.5 gives 0.03 x 2.75 + 0.5 = 0.5825.
    asymmetry = std::clamp ((baseAsymmetry (s) + tolerances.asymmetry + 0.06 * s.bias - 0.5) * (7.0 * s.bias * s.bias + 1.0) + 0.5,
                            0.02, 0.98);
    inputScale = s.model == fetModel::germanium ? 14.0 : 12.0;

    // Zero bias rests 0.05 V below pinch-off. With vp = -2, a bias of -1 gives -2.05 + 0.35 + 0.45
    // = -1.25, so the cell already conducts at rest and makeup has to restore the level.
    biasTarget = vp - 0.05 - 0.35 * s.bias;
    if (s.bias < 0.0)
        biasTarget += -0.45 * s.bias * s.bias * s.bias;
    if (snap)
        bias = biasTarget;

    colourTarget = s.coloron && s.model != fetModel::precision ? 1.0 : 0.0;
    if (snap)
        colour = colourTarget;

    detector.seriesR = seriesR;
    detector.twoK = 2.0 * fetK;
    detector.controlPerGain = 1.0 / (seriesR * detector.twoK);
    // pinchGap is the control voltage spent before the cell starts to close. It needs the final
    // biasTarget, and is 0 when the resting bias is already above pinch-off.
    detector.pinchGap = std::max (vp - biasTarget, 0.0);

    gateThreshold = s.gateon ? 2.0 * std::pow (10.0, s.gatethresh / 20.0) : 0.0;
    gateHard = s.gatemode;
    gateReleaseCoef = onePoleForTime (std::max (s.gaterel, 5.0) * 0.001, gateRate);

    // When off, the threshold is so high that no excess is found, and any reduction still held
    // releases to zero.
    limiterThreshold = s.limiter ? 2.0 * std::pow (10.0, -0.2) : 1.0e9;

    // These reciprocals must follow the values they are formed from, or the sample loop would run
    // on the previous settings.
    conductance = 1.0 / seriesR;
    inputToCurrent = 1.0 / (inputScale * seriesR);
    inverseInputScale = 1.0 / inputScale;
    squareLaw = 2.0 * fetK * (asymmetry - 0.5);
    inverseGateThreshold = 1.0 / std::max (gateThreshold, 1.0e-9);
    inverseLimiterThreshold = 1.0 / limiterThreshold;

    outputStage.drive = effectiveDrive (s);
    outputStage.supplyFactor = h;

    precision.thresholdDb = s.thresh;
    precision.ratio = s.ratio;
    precision.kneeDb = (s.knee - 1) * 3.0;
    precision.attackCoef = onePoleForTime (std::max (s.attack, 0.001) * 0.001, precision.rate);
    precision.releaseCoef = onePoleForTime (std::max (s.release, 1.0) * 0.001, precision.rate);
}
} // namespace jx::fet
