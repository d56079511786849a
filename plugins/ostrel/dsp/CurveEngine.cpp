/*
 * Runs the curve compressor over a block: it upsamples the input, scales it to volts, passes it
 * through the CurveChannels, scales it back and downsamples in place. configure stores the
 * settings and hands unit tolerances, supply and curve to the channels, while process picks up the
 * link, calibration and listen settings. prepare must come first: until then configure just stores
 * its settings and process leaves the audio untouched.
 */
#include "CurveEngine.h"

#include "UnitToleranceTable.h"
#include "shell/dsp/DoublePair.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace jx::ostrel
{
int CurveEngine::prepare (double sampleRate, int maximumBlockSize, int)
{
    // The oversampler is prepared first because the engine rate and the latency below are taken
    // from it.
    oversampler.prepare (2, twiceBelow88k2 (sampleRate), OversamplingFilter::halfBandFir, maximumBlockSize);

    engineRate = sampleRate * oversampler.factor();
    const int latencySamples = (int) std::lround (oversampler.latency());
    simdPath = widestSimdPath();
    left.prepare (engineRate);
    right.prepare (engineRate);
    transientAnalysis.prepare (sampleRate, engineRate, latencySamples);

    calibration.resetTo (engineRate, 0.05, settings.cal);
    listen.resetTo (engineRate, 0.015, settings.listen ? 1.0f : 0.0f);

    // Units are clamped to 1..8, so 0 matches none of them and the next configure sets the
    // tolerances again.
    lastUnit = 0;
    prepared = true;
    // Needs prepared to be true already, or it would store the settings and return before loading
    // the channels.
    configure (settings);
    lastMeters = {};
    return latencySamples;
}

void CurveEngine::reset() noexcept
{
    if (! prepared)
        return;

    // Preparing the channels again makes the configure below load their curves afresh, with no
    // crossfade from the old sound. The two smoothers likewise jump to their targets instead of
    // gliding.
    left.prepare (engineRate);
    right.prepare (engineRate);
    oversampler.reset();
    calibration.setCurrentAndTargetValue (settings.cal);
    listen.setCurrentAndTargetValue (settings.listen ? 1.0f : 0.0f);
    lastUnit = 0;
    configure (settings);
    lastMeters = {};
}

void CurveEngine::applyUnitTolerances() noexcept
{
    // An out-of-range unit takes the nearest valid one: 0 becomes 1 and 12 becomes 8.
    const int unit = std::clamp (settings.unit, 1, 8);
    const float pair = settings.pair;

    // Exact comparison: any move of the pair drift, however small, re-seats the parts.
    if (unit == lastUnit && ! (pair < lastPair) && ! (pair > lastPair))
        return;

    lastUnit = unit;
    lastPair = pair;

    const auto tolerances = tolerancesForUnit (unit, pair);
    left.setTolerances (tolerances.left);
    right.setTolerances (tolerances.right);
}

void CurveEngine::configure (const Settings& newSettings) noexcept
{
    settings = newSettings;

    if (! prepared)
        return;

    // Has to precede the channel updates: they compare the tolerances with the last ones applied,
    // and a change set after them would start its crossfade one configure late.
    applyUnitTolerances();

    // Both channels see the same (bounded) rail.
    left.setSupplyGain (settings.supply);
    right.setSupplyGain (left.supplyGain());

    left.update (settings.curve);
    right.update (settings.curve);
}

//==============================================================================
void CurveEngine::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (! prepared || numSamples <= 0 || numChannels <= 0)
        return;

    // The input is read now because the processed signal replaces it in the same buffers further
    // down. The analysis follows the left channel.
    if (transients != nullptr)
        for (int m = 0; m < numSamples; ++m)
            transientAnalysis.inputSample (m, std::abs (channels[0][m]), *transients);

    // Mono runs the left channel only: no link, no image link, nothing crosses over.
    const bool stereo = numChannels > 1;
    const double link = stereo ? std::clamp (settings.link, 0.0, 1.0) : 0.0;
    // This sets a target; each channel moves towards it by at most 0.001 per engine sample, so
    // going from 0 to 1 takes about 1000 of them.
    left.setLinkTarget (link);
    right.setLinkTarget (link);
    imageLinked = stereo && settings.imageLink;

    calibration.setTargetValue (settings.cal);
    listen.setTargetValue (settings.listen ? 1.0f : 0.0f);

    auto* const* up = oversampler.upChannels (channels, numChannels, numSamples);
    // The count is in engine samples: at a factor of 2, a block of 512 runs 1024. The null right
    // pointer is what selects the mono path.
    runEngines (up[0], stereo ? up[1] : nullptr, numSamples * oversampler.factor());
    oversampler.downChannels (channels, numChannels, numSamples);

    if (transients != nullptr)
        transientAnalysis.outputBlock (channels[0], numSamples, *transients);

    updateMeters();
}

void CurveEngine::runEngines (float* l, float* r, int numSamples) noexcept
{
    // The attack scope reads the left channel's gain at every engine sample.
    const int factor = oversampler.factor();
    auto* const meters = transients;
    const auto scope = [this, factor, meters] (int sample, double gain)
    {
        if (meters != nullptr)
            transientAnalysis.scopeGain (sample, gain, factor, *meters);
    };

    if (r == nullptr)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            // Drive Cal sets how many volts full scale is; the engine works in volts.
            const double volts = 2.0 * (double) calibration.getNextValue();
            // The same volts value divides the result below, so calibration changes how hard the
            // curve is driven without acting as a plain level control. At 1.732, full scale is
            // 3.464 volts.
            double out = left.processSample ((double) l[i] * volts);

            // Drawn for every sample, even when the blend is skipped, so the fade keeps its
            // timing. At s = 0.25 the output is a quarter listen signal and three quarters
            // compressed signal.
            const double s = (double) listen.getNextValue();
            if (s > 1.0e-4)
                out = s * left.activeState().listenSignal + (1.0 - s) * out;

            l[i] = (float) (out / volts);
            scope (i, left.activeState().gain);
        }
        return;
    }

    // Stereo runs both channels side by side, a short run at a time, kept on the stack.
    constexpr int runLength = 64;
    // Left uninitialised on purpose: each run fills the first n entries before they are read.
    std::array<double, runLength> volts, runL, runR, listenL, listenR, gainL;

    for (int start = 0; start < numSamples; start += runLength)
    {
        // The last run may be shorter: 150 samples split into 64, 64 and 22.
        const int n = std::min (runLength, numSamples - start);

        for (int i = 0; i < n; ++i)
        {
            // Calibration advances once per stereo sample and both sides share the value, so it
            // glides at the same speed as in mono and cannot shift the balance.
            volts[(size_t) i] = 2.0 * (double) calibration.getNextValue();
            runL[(size_t) i] = (double) l[start + i] * volts[(size_t) i];
            runR[(size_t) i] = (double) r[start + i] * volts[(size_t) i];
        }

        // The runs are processed in place: runL and runR go in as input volts and come back as
        // output. Listen signals and left gains are collected per sample, because the states show
        // just their latest values once the run is over.
        CurveChannel::processStereo (left, right, { runL.data(), runR.data(), n, imageLinked,
                                                    listenL.data(), listenR.data(), gainL.data(), simdPath });

        for (int i = 0; i < n; ++i)
        {
            const auto k = (size_t) i;
            DoublePair out = pairOf (runL[k], runR[k]);

            const double s = (double) listen.getNextValue();
            if (s > 1.0e-4)
                out = s * pairOf (listenL[k], listenR[k]) + (1.0 - s) * out;

            // Undoes the scaling with the value this very sample was multiplied by, which matters
            // while calibration is gliding.
            out /= volts[k];
            l[start + i] = (float) out[0];
            r[start + i] = (float) out[1];
            scope (start + i, gainL[k]);
        }
    }
}

void CurveEngine::updateMeters() noexcept
{
    const auto& a = left.activeState();
    const auto& b = right.activeState();
    const double reductionL = a.reductionDb();
    const double reductionR = b.reductionDb();

    lastMeters.gainReductionDb = (float) std::max ({ 0.0, reductionL, reductionR });
    // Full scale is 26 dB of reduction: 13 dB reads 0.5, and 30 dB is held at 1.
    lastMeters.cell = (float) std::max (std::min (reductionL / 26.0, 1.0), std::min (reductionR / 26.0, 1.0));
    lastMeters.distortion = (float) std::max (a.distortionMeter(), b.distortionMeter());
    lastMeters.detector = (float) std::max (a.detectorMeter, b.detectorMeter);
}
} // namespace jx::ostrel
