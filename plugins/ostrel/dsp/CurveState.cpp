/*
 * Runs one compressor curve sample by sample: the filtered and linked side chain gives a level,
 * the static law turns it into a target gain, the gain moves towards that, and the high-passed
 * audio is multiplied by it and coloured. Set rate first, because the coefficients are made from
 * it, then call loadCurve before configure, which reads the curve index and stage constants
 * loadCurve leaves. The gain moves before the audio is multiplied, so each sample meets the gain
 * its own level led to.
 */
#include "CurveState.h"

#include "CurveChannel.h"
#include "CurveMath.h"
#include "shell/dsp/DspUtil.h"
#include "shell/dsp/UnitScatter.h"

#include <cmath>
#include <limits>

namespace jx::ostrel
{
namespace
{
constexpr double twoPi = 6.283185307179586;

// One-pole coefficient for a corner frequency: 3200 Hz at a rate of 96000 gives 1 - exp(-0.2094),
// about 0.189.
double cornerCoef (double hz, double rate) noexcept
{
    return 1.0 - std::exp (-twoPi * hz / rate);
}

double timeCoef (double seconds, double rate) noexcept
{
    return 1.0 - std::exp (-1.0 / (seconds * rate));
}

// Below this half-level the law gives no reduction whatever the rounding of the fast logarithm
// (good to 1e-5 dB): 0.01 dB under the foot of the knee. Zero (never quiet) down at the
// logarithm's floor, where it stops following the level.
double quietLevelFor (double slope, double thresholdDb, double kneeDb) noexcept
{
    // Negated so that a NaN slope lands here too; against infinity every finite level counts as
    // quiet.
    if (! (slope > 0.0))
        return std::numeric_limits<double>::infinity();

    // Threshold -26 dB with an 8 dB knee puts the foot at -30.01 dB, a half-level of about 0.0316.
    const double footDb = thresholdDb - 0.5 * std::max (kneeDb, 0.0) - 0.01;
    return footDb > -200.0 ? std::pow (10.0, footDb / 20.0) : 0.0;
}

// True for NaN as well as for either signed zero.
bool isZero (double x) noexcept
{
    return ! (x < 0.0) && ! (x > 0.0);
}

// The step shrinks with the distance left, so a glide to 0 lingers at tiny values; highPassAudio
// and colourSample therefore count it as off below a small threshold.
void glide (CurveState::Smoothed& s, double coef) noexcept
{
    s.current += (s.target - s.current) * coef;
}

// Above 1 the trim drives harder and harder: 2.0 drives the stages 3.25 times.
double trimDrive (double trim) noexcept
{
    // The cubic starts with zero slope, so the curve has no corner at 1; a trim of 1.5 gives 1.5 +
    // 1.25 x 0.125 = 1.656.
    const double over = std::max (trim - 1.0, 0.0);
    return trim + 1.25 * over * over * over;
}

// Past 3/4 of the rail the stage bends over smoothly and never reaches the rail itself.
double softClip (double y, double rail) noexcept
{
    // The bend leaves the knee at slope 1, so the join is smooth: with a rail of 4 the knee is 3
    // and an input of 4 comes out as 3.5.
    const double knee = 0.75 * rail;
    const double a = std::abs (y);

    if (a <= knee)
        return y;

    const double bent = knee + (a - knee) / (1.0 + (a - knee) / (rail - knee));
    return y < 0.0 ? -bent : bent;
}
} // namespace

void CurveState::loadCurve (CurveChannel& channel, const CurveSettings& settings, int index) noexcept
{
    curveIndex = std::clamp (index, 0, (int) curveTable.size() - 1);
    british = settings.british;

    channel.lastCurve = curveIndex;
    channel.lastBritish = british;
    channel.lastTolerances = channel.tolerances;

    driveScale = 1.0 + 0.15 * channel.tolerances.a;
    cornerScale = 1.0 + 0.1 * channel.tolerances.d;
    // A d tolerance of 0.5 moves both band corners up by 5%, to 3360 Hz and 9975 Hz.
    bandLowCoef = cornerCoef (3200.0 * cornerScale, rate);
    bandHighCoef = cornerCoef (9500.0 * cornerScale, rate);

    for (std::size_t k = 0; k < stages.size(); ++k)
    {
        const auto& c = colourStageTable[k];
        stages[k].odd = c.odd;
        stages[k].even = c.even;
        stages[k].grWeight = c.grWeight;
        stages[k].rail = c.rail;
    }
}

// Safe to repeat with new settings: gain, filters and envelopes carry on, and without `initialise`
// the switches only get new targets.
void CurveState::configure (const CurveChannel& channel, const CurveSettings& s, bool initialise) noexcept
{
    const auto& row = curveTable[(std::size_t) curveIndex];
    const double f = rate;

    supplyFactor = railShare (channel.supplyGain(), 0.45);
    inverseSupply = 1.0 / supplyFactor;
    for (std::size_t k = 0; k < stages.size(); ++k)
    {
        auto& stage = stages[k];
        // Scaled from the table rather than from stage.rail, so repeated calls don't pile up the
        // supply factor. The two ratios below need the scaled rail, so it comes first.
        stage.rail = supplyFactor * colourStageTable[k].rail;
        stage.evenPerRail = stage.even / stage.rail;
        stage.oddPerRailSquared = stage.odd / (stage.rail * stage.rail);
        stage.grWeightPer15dB = stage.grWeight / 15.0;
    }

    const double attackMs = effectiveAttackMs (row, s.attack);
    const double releaseS = effectiveReleaseSeconds (row, s.release, s.british, s.ratioIndex);

    kneeDb = s.ratioIndex == 1 && ! s.british ? 15.0 + 1.5 * s.release : row.kneeDb;

    const double shift = british ? 0.5 * channel.unitTolerances().c : 0.0;
    // The threshold follows the supply down with the rails: a factor of 0.9 lowers it by 0.92 dB.
    // The floor keeps the logarithm finite.
    thresholdDb = row.thresholdDb + shift + 20.0 * std::log10 (std::max (supplyFactor, 1.0e-12));
    slope = row.slope;
    capDb = row.capDb > 0.0 ? row.capDb + shift : 0.0;
    // Derived from the final slope, threshold and knee, so it must follow them; a stale value
    // would make computeGain skip levels that need reduction.
    quietLevel = quietLevelFor (slope, thresholdDb, kneeDb);

    // The attack floor is far below every row's minimum (0.05 ms): it never acts.
    const double c = 1.0 + 0.03 * channel.unitTolerances().b;
    attackCoef = timeCoef (std::max (c * attackMs, 0.00002) * 0.001, f);
    releaseCoef = timeCoef (std::max (c * releaseS, 0.005), f);

    twoStageMode = row.twoStageMode;
    // The three coefficients keep old values in the other mode, where computeGain doesn't read
    // them.
    if (twoStageMode != 0)
    {
        memoryRiseCoef = timeCoef (row.memoryRiseS, f);
        memoryFallCoef = timeCoef (row.memoryFallS, f);
        fastReleaseCoef = timeCoef (row.fastReleaseS * c, f);
    }

    detectorHighPass = s.detectorHighPass;
    detectorBand = s.detectorBand;
    audioHighPass.target = s.audioHighPass ? 1.0 : 0.0;
    colour.target = s.colour ? 1.0 : 0.0;
    // Just the chosen mode's weight heads for 1, so a change of mode crossfades the stages.
    for (int k = 0; k < 3; ++k)
        stageWeights[(std::size_t) k].target = k == s.audioMode ? 1.0 : 0.0;

    trim.target = trimDrive (s.distortionTrim);

    if (initialise)
    {
        trim.current = trim.target;
        audioHighPass.current = audioHighPass.target;
        colour.current = colour.target;
        for (auto& w : stageWeights)
            w.current = w.target;
    }
}

void CurveState::computeGain (double level) noexcept
{
    double g = 0.0;

    // Quiet samples skip the logarithm: the law would give exactly 0 dB for them.
    if (slope > 0.0 && ! (0.5 * level < quietLevel))
    {
        // With threshold -26, knee 8 and slope 0.75, a half-level right at the threshold gives l =
        // 0, over = 16 / 16 = 1 and 0.75 dB of reduction. At l = 4 the parabola gives 4 and meets
        // the straight line.
        const double l = fastGainToDb (0.5 * level) - thresholdDb;
        const double k = kneeDb;
        double over;

        if (k <= 0.0)
            over = std::max (l, 0.0);
        else if (l <= -0.5 * k)
            over = 0.0;
        else if (l < 0.5 * k)
            over = (l + 0.5 * k) * (l + 0.5 * k) / (2.0 * k);
        else
            over = l;

        g = slope * over;
        if (capDb > 0.0 && g > capDb)
            g = capDb;
    }
    staticReductionDb = g;

    const double target = g > 0.0 ? fastDbToGain (-g) : 1.0;   // 0 dB is exactly unity

    if (gain > target)
    {
        gain += (target - gain) * attackCoef;
    }
    else
    {
        // Right after a short peak the memory is still low, so the release is fast; after long
        // compression the memory has caught up and the slow release holds. With 6 dB of reduction
        // and 2 dB in memory it is fast.
        const bool fast = twoStageMode != 0 && currentReductionDb() > memory + 0.5;
        gain += (target - gain) * (fast ? fastReleaseCoef : releaseCoef);
    }

    if (twoStageMode != 0)
    {
        // Read again because the gain has just moved; the memory follows the new reduction.
        const double r = currentReductionDb();
        memory += (r - memory) * (r > memory ? memoryRiseCoef : memoryFallCoef);
    }
    else
    {
        // Cleared so that a later two-stage curve doesn't start from an old memory.
        memory = 0.0;
    }
}

double CurveState::currentReductionDb() noexcept
{
    // NaN compares neither below nor above, so without the last test a NaN gain would return the
    // old reduction.
    if (gain < cachedGain || gain > cachedGain || std::isnan (gain))
    {
        cachedGain = gain;
        cachedReductionDb = -fastGainToDb (gain);
    }
    return cachedReductionDb;
}

double CurveState::sideChain (double x) noexcept
{
    double e = x;

    if (detectorHighPass)
    {
        // The state is a low-pass at 80 Hz; taking it away from the input leaves the high-pass.
        detectorHighPassState = flushDenormal (detectorHighPassState + (x - detectorHighPassState) * coef80Hz);
        e = x - detectorHighPassState;
    }

    if (detectorBand)
    {
        // A presence band: two high-pass poles at 3.2 kHz, one low-pass at 9.5 kHz, added in.
        auto& [s1, s2, s3] = bandStates;
        s1 = flushDenormal (s1 + (e - s1) * bandLowCoef);
        const double t = e - s1;
        s2 = flushDenormal (s2 + (t - s2) * bandLowCoef);
        const double t2 = t - s2;
        s3 = flushDenormal (s3 + (t2 - s3) * bandHighCoef);
        e += 3.4 * s3;
    }

    detectorSignal = listenSignal = e;
    return e;
}

double CurveState::highPassAudio (double x) noexcept
{
    glide (audioHighPass, coef10ms);

    // While off, the signal passes bit for bit and the filter states stand still.
    if (audioHighPass.current <= 1.0e-4)
        return x;

    double h = x;
    for (auto& lowPass : audioHighPassStates)
    {
        lowPass = flushDenormal (lowPass + (h - lowPass) * coef35Hz);
        h -= lowPass;
    }
    return x + (h - x) * audioHighPass.current;
}

double CurveState::colourSample (double x, double y, double reduction) noexcept
{
    const double u = x * gain * inverseSupply;
    const double u2 = u * u;

    glide (colour, coef10ms);

    // The envelopes keep following while colour is off, so switching it on doesn't start from
    // stale levels. The stage weights stay where they are.
    if (colour.current <= 1.0e-6)
    {
        for (auto& stage : stages)
            stage.envelope += (u2 - stage.envelope) * stage.envelopeCoef;
        return y;
    }

    // Driven by the larger of the reduction still to come and the reduction in force, full at 10
    // dB: static 12 and applied 4 give 0.8 x 2.2 + 0.75 = 2.51.
    const double britishDrive = british
        ? std::min (std::max (staticReductionDb - reduction, reduction) / 10.0, 1.0) * 2.2 + 0.75
        : 1.0;
    const double drive = trim.current * driveScale * britishDrive * curveTable[(std::size_t) curveIndex].colourScale;

    double blend = 0.0, weightSum = 0.0;

    for (std::size_t k = 0; k < stages.size(); ++k)
    {
        auto& stage = stages[k];
        // The envelope from before this sample is subtracted from u2, which takes the slow offset
        // out of the even term.
        const double previous = stage.envelope;
        stage.envelope += (u2 - stage.envelope) * stage.envelopeCoef;

        auto& w = stageWeights[k];
        glide (w, coef10ms);

        // A stage that is off and stays off adds exactly nothing: skip its polynomial.
        if (isZero (w.current) && isZero (w.target))
            continue;

        double yk = u + ((u2 - previous) * stage.evenPerRail - stage.oddPerRailSquared * u2 * u)
                        * (1.0 + stage.grWeightPer15dB * reduction) * drive;
        yk = softClip (yk, stage.rail);

        // Just the difference from the clean signal is blended, so y itself passes at full level.
        blend += w.current * (yk - u);
        weightSum += w.current;
    }

    // Dividing by the sum keeps the amount steady during a mode change; the floor avoids 0 / 0
    // when no stage adds anything.
    return y + colour.current * supplyFactor * blend / std::max (weightSum, 1.0e-9);
}

double CurveState::processSample (double x, double link, double cross) noexcept
{
    const double e = sideChain (x);
    // At full link this is half of each side: 0.8 here and 0.4 on the other channel give 0.4 + 0.2
    // = 0.6.
    const double level = std::abs ((1.0 - 0.5 * link) * e + cross);

    computeGain (level);
    const double reduction = currentReductionDb();

    detectorMeter += (std::min (0.5 * level, 1.0) - detectorMeter) * coef50ms;

    // Filtered after detection, so the audio high-pass doesn't change what the detector hears.
    x = highPassAudio (x);
    glide (trim, coef10ms);
    const double y = x * gain;
    const double out = colourSample (x, y, reduction);

    cleanEnvelope += (std::abs (y) - cleanEnvelope) * coef50ms;
    distortionEnvelope += (std::abs (out - y) - distortionEnvelope) * coef50ms;
    return out;
}

// Coefficients and targets stay as configured, so the glides land on the latest settings. The
// cached reduction needs no clearing, as it is checked against the gain on reading.
void CurveState::reset() noexcept
{
    gain = 1.0;
    memory = 0.0;
    detectorHighPassState = 0.0;
    bandStates = {};
    audioHighPassStates = {};
    detectorSignal = listenSignal = 0.0;
    detectorMeter = 0.0;
    cleanEnvelope = 1.0e-9;
    distortionEnvelope = 0.0;

    for (auto& stage : stages)
        stage.envelope = 0.0;

    trim.current = trim.target;
    audioHighPass.current = audioHighPass.target;
    colour.current = colour.target;
    for (auto& w : stageWeights)
        w.current = w.target;
}

double CurveState::distortionMeter() const noexcept
{
    return std::min (distortionEnvelope / std::max (cleanEnvelope, 1.0e-9), 1.0);
}

double CurveState::reductionDb() const noexcept
{
    // Taken afresh, since a const method can't refresh the cache.
    return -fastGainToDb (gain);
}
} // namespace jx::ostrel
