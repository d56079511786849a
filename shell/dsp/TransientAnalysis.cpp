/*
 * Detects attacks by comparing a fast and a slow envelope of the input, and drives two
 * measurements from them. One compares early and late energy of input and output, the other
 * records gain reduction around the hit. inputSample arms both; captureSample, reached through the
 * header's scope, fills the recording, and outputBlock finishes the energy comparison once the
 * latency has passed. An index of -1 marks an idle window or capture.
 */
#include "shell/dsp/TransientAnalysis.h"

#include "shell/dsp/DspUtil.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace jx
{
namespace
{
constexpr int minimumHistory = 512;
constexpr double defaultRate = 48000.0;

double sanitizeRate (double rate, double fallback) noexcept
{
    return std::isfinite (rate) && rate > 0.0 ? std::clamp (rate, 1.0, 1.0e7) : fallback;
}

// Levels far beyond full scale only need to stay finite when squared and summed.
double sanitizeLevel (double x) noexcept
{
    return std::isnan (x) ? 0.0 : std::clamp (x, -1.0e6, 1.0e6);
}

// The % operator keeps the sign of the index, so a negative remainder is shifted up: wrap (-3,
// 512) gives 509.
int wrap (int index, int length) noexcept
{
    const int r = index % length;
    return r < 0 ? r + length : r;
}
} // namespace

void TransientAnalysis::prepare (double sampleRate, double engineRate, int latencySamples)
{
    const double sr = sanitizeRate (sampleRate, defaultRate);
    oversampledRate = sanitizeRate (engineRate, sr);
    latency = std::max (latencySamples, 0);

    fastCoef = onePoleForTime (0.0003, sr);
    slowCoef = onePoleForTime (0.04, sr);
    holdLength = (int) (sr * 0.06);
    earlyLength = (int) (sr * 0.001);
    lateStart = (int) (sr * 0.015);
    totalLength = (int) (sr * 0.025);

    capture.assign ((std::size_t) std::max (16, (int) (oversampledRate * 0.012)), 0.0f);
    // At 96 kHz this is 144 of 1152 samples. The cap leaves at least one slot for readings from
    // the hit onwards.
    preTrigger = std::min ((int) (oversampledRate * 0.0015), (int) capture.size() - 1);
    // Without oversampling at the highest rates the pre-trigger is longer than 512 samples.
    grHistory.assign ((std::size_t) std::max (minimumHistory, preTrigger), Reading {});
    historyIndex = 0;
    captureIndex = -1;
    captureStart = -1;
}

void TransientAnalysis::inputSample (int m, double x, TransientMeters& meters) noexcept
{
    x = sanitizeLevel (x);
    fastEnv = flushDenormal (fastEnv + (x - fastEnv) * fastCoef);
    slowEnv = flushDenormal (slowEnv + (x - slowEnv) * slowCoef);

    if (inIndex >= 0)
    {
        if (inIndex < earlyLength)
            inEarly += x * x;
        else if (inIndex >= lateStart)
            inLate += x * x;
        if (++inIndex >= totalLength)
            inIndex = -1;
    }

    if (hold > 0)
    {
        --hold;
        return;
    }

    // With slowEnv at 0.1, fastEnv must exceed 0.27. An output window still pending or running
    // blocks a new hit, which would overwrite the input sums it is to be compared with.
    if (outCountdown < 0 && outIndex < 0 && fastEnv > 2.5 * slowEnv + 0.02)
    {
        // outputBlock counts from the start of the block, so m is added to the latency: m = 10 and
        // a latency of 4 start the output window at sample 14. A count that outlasts the block
        // carries on into the next.
        outCountdown = latency + m;
        inIndex = 0;
        inEarly = x * x;
        inLate = 0.0;
        hold = holdLength;
        meters.hitCount.fetch_add (1);
        if (captureIndex < 0 && captureStart < 0)
            captureStart = m;
    }
}

float TransientAnalysis::reductionOf (Reading reading) noexcept
{
    double reduction = reading.value;
    // A gain of 0.5 becomes about 6.02 dB and gains above 1 become 0. A gain of 0 gives infinity,
    // which the clamp below limits to 1e6.
    if (reading.linear)   // as the processor hands the dB value over: in single precision
        reduction = (float) std::max (0.0, -std::min (0.0, 20.0 * std::log10 (reading.value)));
    return (float) (std::isnan (reduction) ? 0.0 : std::clamp (reduction, 0.0, 1.0e6));
}

void TransientAnalysis::captureSample (int i, Reading reading, int factor, TransientMeters& meters) noexcept
{
    const int historySize = (int) grHistory.size();
    if (captureIndex < 0)
    {
        if (captureStart < 0 || i != captureStart * factor)
            return;
        // scope has already advanced historyIndex, so these are the newest preTrigger readings,
        // oldest first. The start may be negative: historyIndex 10 with preTrigger 144 and 512
        // slots begins at slot 378.
        for (int j = 0; j < preTrigger; ++j)
            capture[(std::size_t) j] = reductionOf (grHistory[(std::size_t) wrap (historyIndex - preTrigger + j, historySize)]);
        captureIndex = preTrigger;
        captureStart = -1;
    }

    const int length = (int) capture.size();
    if (captureIndex < length)
    {
        capture[(std::size_t) captureIndex] = reductionOf (reading);
        if (++captureIndex >= length)
            completeCapture (meters);
    }
}

void TransientAnalysis::completeCapture (TransientMeters& meters) noexcept
{
    const int length = (int) capture.size();
    constexpr int bins = TransientMeters::scopeBins;
    for (int b = 0; b < bins; ++b)
    {
        const int lo = b * length / bins;
        // 1152 samples give 8 per bin. With fewer samples than bins, lo + 1 keeps a bin from being
        // empty, and neighbours share a sample.
        const int hi = std::max (lo + 1, (b + 1) * length / bins);
        float peak = 0.0f;
        for (int k = lo; k < hi; ++k)
            peak = std::max (peak, capture[(std::size_t) k]);
        meters.attackScope[(std::size_t) b] = peak;
    }

    double base = 0.0;
    for (int k = 0; k < preTrigger; ++k)
        base += capture[(std::size_t) k];
    base /= std::max (1, preTrigger);

    const int w = std::min ((int) (oversampledRate * 0.001), length);
    double top = 0.0;
    if (w > 0)
    {
        for (int k = length - w; k < length; ++k)
            top += capture[(std::size_t) k];
        top /= w;
    }

    float attack = -1.0f;
    if (top - base > 0.5)
    {
        // A base of 1 dB and a top of 7 dB give a target of 4.792 dB; reaching it 96 samples after
        // the trigger at 96 kHz reads as 1 ms. A rise of 0.5 dB or less leaves attack at -1.
        const double target = base + (top - base) * 0.632;
        for (int k = preTrigger; k < length; ++k)
        {
            if (capture[(std::size_t) k] >= target)
            {
                attack = (float) ((k - preTrigger) * 1000.0 / oversampledRate);
                break;
            }
        }
    }
    meters.attackMs = attack;

    meters.attackSpanMs.store ((float) (length * 1000.0 / oversampledRate));
    meters.scopeSequence.fetch_add (1);
    captureIndex = -1;
}

void TransientAnalysis::outputBlock (const float* left, int numSamples, TransientMeters& meters) noexcept
{
    if ((outCountdown < 0 && outIndex < 0) || left == nullptr)
        return;

    for (int m = 0; m < numSamples; ++m)
    {
        if (outCountdown > 0)
        {
            --outCountdown;
            continue;
        }
        if (outCountdown == 0)
        {
            outCountdown = -1;
            outIndex = 0;
            outEarly = outLate = 0.0;
        }
        if (outIndex < 0)
            return;

        const double y = sanitizeLevel (left[m]);
        if (outIndex < earlyLength)
            outEarly += y * y;
        else if (outIndex >= lateStart)
            outLate += y * y;

        if (++outIndex >= totalLength)
        {
            // Output energy over input energy per window, floored so that silence neither divides
            // by zero nor takes the logarithm of 0. Ratios of 0.5 early and 0.125 late give 4,
            // about 6 dB.
            const double a = std::max (outEarly / std::max (inEarly, 1.0e-12), 1.0e-12);
            const double b = std::max (outLate / std::max (inLate, 1.0e-12), 1.0e-12);
            meters.meterSnap.store ((float) std::clamp (10.0 * std::log10 (a / b), -6.0, 30.0));
            outIndex = -1;
            return;
        }
    }
}
} // namespace jx
