#include "plugins/fet/dsp/FetStereoEngine.h"

#include "shell/dsp/IronCore.h"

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
    auto& l = channels[0];
    auto& r = channels[1];

    for (int i = 0; i < numSamples; ++i)
    {
        const double k = 2.0 * (double) calibration.getNextValue();
        const double xL = left[i] * k;
        const double xR = right[i] * k;

        double yL = 0.0, yR = 0.0;
        FetChannel::processPair (l, r, xL, xR, yL, yR);

        // Each side moves towards the more compressed one by the link amount.
        if (link > 0.0)
        {
            const double vL = l.linkValue();
            const double vR = r.linkValue();
            const double m = std::max (vL, vR);
            l.applyLinkValue (vL + (m - vL) * link);
            r.applyLinkValue (vR + (m - vR) * link);
        }

        const float a = listen.getNextValue();

        if (a > smallAmount)
        {
            yL = a * sideChainSignal (l, xL) + (1.0 - a) * yL;
            yR = a * sideChainSignal (r, xR) + (1.0 - a) * yR;
        }

        left[i] = (float) (yL / k);
        right[i] = (float) (yR / k);

        if (scope != nullptr)
            tapScope (i, *scope);
    }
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
