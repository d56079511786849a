#include "plugins/fet/dsp/FetStereoEngine.h"

#include "shell/dsp/IronCore.h"
#include "shell/dsp/TanhBlock.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace jx::fet
{
namespace
{
// Below this the listen blend is inaudible and the plain output is used as it is.
constexpr float smallAmount = 1.0e-4f;

// a == b (any move of the pair control is a new pair; NaN never matches), spelt without
// -Wfloat-equal noise.
bool exactlyEqual (double a, double b) noexcept
{
    return ! (a < b || b < a || std::isnan (a) || std::isnan (b));
}

double sanitizeLink (double link) noexcept
{
    return std::isfinite (link) ? std::clamp (link, 0.0, 1.0) : 0.0;
}

// What side-chain listen plays: the detector's filtered input. "Precision" runs no detector, so
// its side chain is the circuit input itself; the stale detector value would only give DC.
double sideChainSignal (const FetChannel& channel, double circuitInput) noexcept
{
    const auto& circuit = channel.activeCircuit();
    return circuit.model == fetModel::precision ? circuitInput : circuit.detector.listen;
}
} // namespace

void FetStereoEngine::prepare (double oversampledRate, const FetStereoControls& initial)
{
    for (auto& c : channels)
    {
        c.prepare (oversampledRate);
        c.supply = initial.supply;
    }

    calibration.reset (oversampledRate, calibrationRampSeconds);
    calibration.setCurrentAndTargetValue (initial.calibration);
    listen.reset (oversampledRate, listenRampSeconds);
    listen.setCurrentAndTargetValue (initial.listen ? 1.0f : 0.0f);
    link = sanitizeLink (initial.link);
    simdPath = widestSimdPath();

    lastUnit = 0;
}

bool FetStereoEngine::setUnit (int unit, double pair) noexcept
{
    unit = std::clamp (unit, 1, 8);

    if (unit == lastUnit && exactlyEqual (pair, lastPair))
        return false;

    lastUnit = unit;
    lastPair = pair;

    const auto tolerances = stereoUnitTolerances (unit, pair);
    channels[0].unitTolerances = tolerances.left;
    channels[1].unitTolerances = tolerances.right;
    return true;
}

void FetStereoEngine::update (const FetSettings& settings, const FetStereoControls& controls) noexcept
{
    for (auto& c : channels)
    {
        c.supply = controls.supply;
        c.update (settings);
    }

    calibration.setTargetValue (controls.calibration);
    listen.setTargetValue (controls.listen ? 1.0f : 0.0f);
    link = sanitizeLink (controls.link);
}

void FetStereoEngine::process (float* left, float* right, int numSamples, const FetScopeTap* scope) noexcept
{
    // A mono layout leaves the right circuit and the link at rest.
    if (right != nullptr)
        processStereo (left, right, numSamples, scope);
    else
        processMono (left, numSamples, scope);
}

void FetStereoEngine::processStereo (float* left, float* right, int numSamples, const FetScopeTap* scope) noexcept
{
    int i = 0;
    while (i < numSamples && runAheadEnabled && canRunAhead())
    {
        const int length = std::min (numSamples - i, aheadLength);
        const int done = runAhead (left, right, i, length, scope);
        i += done;
        if (done < length)
            break;
    }

    for (; i < numSamples; ++i)
        processStereoSample (left, right, i, scope);
}

void FetStereoEngine::processStereoSample (float* left, float* right, int i, const FetScopeTap* scope) noexcept
{
    const double k = 2.0 * (double) calibration.getNextValue();
    const double xL = left[i] * k;
    const double xR = right[i] * k;

    double yL = 0.0, yR = 0.0;
    FetChannel::processPair (channels[0], channels[1], xL, xR, yL, yR);
    finishStereoSample (left, right, i, k, xL, xR, yL, yR, scope);
}

void FetStereoEngine::linkChannels() noexcept
{
    // Each side moves towards the more compressed one by the link amount.
    if (link > 0.0)
    {
        auto& l = channels[0];
        auto& r = channels[1];
        const double vL = l.linkValue();
        const double vR = r.linkValue();
        const double m = std::max (vL, vR);
        l.applyLinkValue (vL + (m - vL) * link);
        r.applyLinkValue (vR + (m - vR) * link);
    }
}

void FetStereoEngine::finishStereoSample (float* left, float* right, int i, double k, double xL, double xR,
                                          double yL, double yR, const FetScopeTap* scope) noexcept
{
    linkChannels();

    const float a = listen.getNextValue();

    if (a > smallAmount)
    {
        yL = a * sideChainSignal (channels[0], xL) + (1.0 - a) * yL;
        yR = a * sideChainSignal (channels[1], xR) + (1.0 - a) * yR;
    }

    left[i] = (float) (yL / k);
    right[i] = (float) (yR / k);

    if (scope != nullptr)
        tapScope (i, *scope);
}

namespace
{
bool outputStageIsFinite (const FetOutputStage& stage) noexcept
{
    return std::isfinite (stage.evenTrack) && std::isfinite (stage.driveMeter) && std::isfinite (stage.ironLowpass)
        && std::isfinite (stage.dcTrack) && std::isfinite (stage.core.magnetisation) && std::isfinite (stage.core.lastField);
}

// A circuit whose output stage runs a tanh curve on every sample of the stretch, with nothing
// after it that feeds back into the cell: no crossfade, colour held on, a healthy state.
bool runsPlainCurve (const FetCircuit& circuit) noexcept
{
    return circuit.model != fetModel::precision && circuit.outputStage.stage != fetStage::triode
        && circuit.colourTarget > 0.5 && circuit.colour > 1.0e-4   // rising to 1: stays above
        && outputStageIsFinite (circuit.outputStage);
}
} // namespace

bool FetStereoEngine::canRunAhead() const noexcept
{
    const auto& l = channels[0];
    const auto& r = channels[1];
    return l.fadeCounter == 0 && r.fadeCounter == 0
        && runsPlainCurve (l.activeCircuit()) && runsPlainCurve (r.activeCircuit())
        && l.activeCircuit().outputStage.stage == r.activeCircuit().outputStage.stage;
}

int FetStereoEngine::runAhead (float* left, float* right, int first, int numSamples, const FetScopeTap* scope) noexcept
{
    // The output stages and limiters feed nothing back into the cells, the link or the side
    // chain, so the cells may run through the stretch first and the output stages after. The
    // scope reads the limiter too: it is fed in the second pass, from the cell's share kept here.
    auto& a = channels[0].activeCircuit();
    auto& b = channels[1].activeCircuit();
    int count = 0;
    bool broken = false;
    double kBroken = 1.0, xLBroken = 0.0, xRBroken = 0.0, cellLBroken = 0.0, cellRBroken = 0.0;

    for (; count < numSamples; ++count)
    {
        const int i = first + count;
        const double k = 2.0 * (double) calibration.getNextValue();
        const double xL = left[i] * k;
        const double xR = right[i] * k;
        double cellL = xL, cellR = xR;
        FetCircuit::runCellPair (a, b, cellL, cellR);

        // A broken cell makes its output stage reset the circuit, which the next cells would
        // feel: this sample and the rest of the block go the per-sample way.
        if (! (std::isfinite (cellL) && std::isfinite (cellR) && std::isfinite (a.detector.control)
               && std::isfinite (b.detector.control)))
        {
            broken = true;
            kBroken = k;
            xLBroken = xL;
            xRBroken = xR;
            cellLBroken = cellL;
            cellRBroken = cellR;
            break;
        }

        const auto j = (std::size_t) count;
        ahead.scale[j] = k;
        ahead.cellL[j] = cellL;
        ahead.cellR[j] = cellR;
        ahead.colourL[j] = a.colour;
        ahead.colourR[j] = b.colour;
        linkChannels();
        ahead.listen[j] = listen.getNextValue();
        ahead.sideL[j] = sideChainSignal (channels[0], xL);
        ahead.sideR[j] = sideChainSignal (channels[1], xR);
        ahead.scopeGate[j] = a.gateFactor();
        ahead.scopeCell[j] = a.cellFactor();
    }

    // The curves of the whole stretch, as the output stages would form them sample by sample.
    const double slopeL = a.outputStage.curveSlope(), swingL = a.outputStage.curveInverseSwing();
    const double slopeR = b.outputStage.curveSlope(), swingR = b.outputStage.curveInverseSwing();
    for (int j = 0; j < count; ++j)
    {
        ahead.curveL[(std::size_t) j] = (slopeL * ahead.cellL[(std::size_t) j]) * swingL;
        ahead.curveR[(std::size_t) j] = (slopeR * ahead.cellR[(std::size_t) j]) * swingR;
    }
    tanhFastBlock (ahead.curveL.data(), ahead.curveL.data(), count, simdPath);
    tanhFastBlock (ahead.curveR.data(), ahead.curveR.data(), count, simdPath);

    // The finishing checks look at the control voltage, which the broken cell has already
    // spoilt; the earlier samples saw it healthy.
    const double controlL = a.detector.control, controlR = b.detector.control;
    if (broken)
        a.detector.control = b.detector.control = 0.0;

    // The output stages' state stays in registers through the stretch; it is written back every
    // sample (cheap, and nothing waits on it) so that a circuit that resets finds it there.
    const FetOutputStage::PairSettings stageSettings (a.outputStage, b.outputStage);
    FetOutputStage::PairState stages (a.outputStage, b.outputStage);

    for (int j = 0; j < count; ++j)
    {
        const auto s = (std::size_t) j;
        double yL = ahead.cellL[s], yR = ahead.cellR[s];
        const DoublePair staged = FetOutputStage::processPairCurved (stages, stageSettings, pairOf (yL, yR),
                                                                     pairOf (ahead.curveL[s], ahead.curveR[s]));
        stages.store (a.outputStage, b.outputStage);
        if (FetCircuit::blendPair (a, b, yL, yR, staged, pairOf (ahead.colourL[s], ahead.colourR[s])))
            stages = FetOutputStage::PairState (a.outputStage, b.outputStage);

        const float listenAmount = ahead.listen[s];
        if (listenAmount > smallAmount)
        {
            yL = listenAmount * ahead.sideL[s] + (1.0 - listenAmount) * yL;
            yR = listenAmount * ahead.sideR[s] + (1.0 - listenAmount) * yR;
        }

        left[first + j] = (float) (yL / ahead.scale[s]);
        right[first + j] = (float) (yR / ahead.scale[s]);

        if (scope != nullptr)
            scope->analysis.scopeGain (first + j, a.limiterFactor() * ahead.scopeGate[s] * ahead.scopeCell[s],
                                       scope->oversamplingFactor, scope->meters);
    }

    if (! broken)
        return count;

    a.detector.control = controlL;
    b.detector.control = controlR;
    double yL = cellLBroken, yR = cellRBroken;
    FetCircuit::runOutputPair (a, b, yL, yR);
    finishStereoSample (left, right, first + count, kBroken, xLBroken, xRBroken, yL, yR, scope);
    return count + 1;
}

void FetStereoEngine::processMono (float* left, int numSamples, const FetScopeTap* scope) noexcept
{
    auto& l = channels[0];

    for (int i = 0; i < numSamples; ++i)
    {
        const double k = 2.0 * (double) calibration.getNextValue();
        const double xL = left[i] * k;
        double yL = l.process (xL);

        const float a = listen.getNextValue();

        if (a > smallAmount)
            yL = a * sideChainSignal (l, xL) + (1.0 - a) * yL;

        left[i] = (float) (yL / k);

        if (scope != nullptr)
            tapScope (i, *scope);
    }
}

void FetStereoEngine::tapScope (int index, const FetScopeTap& scope) const noexcept
{
    // The scope keeps the analogue models' linear gain and takes its logarithm only for the
    // samples it captures.
    const auto& scoped = channels[0].activeCircuit();

    if (scoped.model == fetModel::precision)
        scope.analysis.scopeSample (index, (float) std::max (0.0, -scoped.gainReductionDb()), scope.oversamplingFactor, scope.meters);
    else
        scope.analysis.scopeGain (index, scoped.reductionGain(), scope.oversamplingFactor, scope.meters);
}

void FetStereoEngine::reset() noexcept
{
    for (auto& c : channels)
    {
        for (auto& circuit : c.circuits)
        {
            circuit.reset();
            circuit.detector.listen = 0.0;
        }

        c.fadeCounter = 0;
    }

    calibration.setCurrentAndTargetValue (calibration.getTargetValue());
    listen.setCurrentAndTargetValue (listen.getTargetValue());
}

FetEngineMeters FetStereoEngine::meters (int numChannels) const noexcept
{
    const int count = std::clamp (numChannels, 1, 2);
    double reduction = 0.0, fet = 0.0, stage = 0.0, flux = 0.0;
    double gate = std::numeric_limits<double>::max();

    for (int index = 0; index < count; ++index)
    {
        const auto& circuit = channels[(std::size_t) index].activeCircuit();
        reduction = std::max (reduction, -circuit.gainReductionDb());
        fet = std::max (fet, circuit.fetMeter);
        stage = std::max (stage, circuit.outputStage.driveMeter);
        flux = std::max (flux, std::abs (circuit.outputStage.core.magnetisation) / IronCore::saturation);
        gate = std::min (gate, 20.0 * std::log10 (std::max (circuit.gateGain, 1.0e-12)));
    }

    return { (float) reduction, (float) fet, (float) stage, (float) flux, (float) gate };
}

bool FetStereoEngine::isListenAudible() const noexcept
{
    return listen.getTargetValue() > 0.0f || listen.getCurrentValue() > smallAmount;
}
} // namespace jx::fet
