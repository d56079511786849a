/*
 * Compresses one or two channels with a single shared gain reduction, then adds the distortion of
 * two modelled gain cells. configure turns the controls into thresholds, coefficients and glide
 * targets. process cleans the input, raises its rate, runs detector and cells sample by sample,
 * lowers the rate again, and applies make-up gain and the output delay. Two detector laws and two
 * cells can each be crossfaded while running. Call prepare first, then configure: a reset also
 * drops the configured mark, and until the next configure the high-rate stage leaves its samples
 * alone.
 */
#include "VcaEngine.h"

#include "shell/dsp/DoublePair.h"
#include "shell/dsp/DspUtil.h"
#include "shell/dsp/FastMath.h"
#include "shell/dsp/UnitScatter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace jx::strip
{
namespace
{
constexpr double log2Of10 = 3.321928094887362;
constexpr double dbPerLog2 = 6.020599913279624;         // 20 log10 (2)
constexpr double driveDb = dbPerLog2;                     // the 2 x cal drive, taken back out of the detector

// Louder than any programme: input beyond this is held here, so the cells' cubes stay finite.
constexpr float inputLimit = 1.0e4f;

[[nodiscard]] double dbToGain (double db) noexcept { return fastExp2 (db * (log2Of10 / 20.0)); }
[[nodiscard]] double gainToDb (double gain) noexcept { return fastLog2 (gain) * dbPerLog2; }

// A unit's deterministic deviation in -1..1 for one stream tag (0 for unit 1).
[[nodiscard]] constexpr double scatter (std::uint32_t v) noexcept
{
    v ^= v >> 15;
    v *= 0x2C1B3C6Du;
    v ^= v >> 12;
    v *= 0x297A2D39u;
    v ^= v >> 15;
    // Keeps the low 24 bits: 0 maps to -1 and 16777215 to +1.
    return (double) (v & 0xFFFFFFu) / 8388607.5 - 1.0;
}

[[nodiscard]] constexpr double unitHash (int unit, std::uint32_t tag) noexcept
{
    return unit <= 1 ? 0.0 : scatter (((std::uint32_t) unit * 0x9E3779B9u) ^ tag);
}

// Soft knee of width K around 0 dB overshoot: 0 below, x above, a parabola between.
[[nodiscard]] double kneeCurve (double x, double width) noexcept
{
    // A hard knee is handled apart, because the parabola below divides by the width.
    if (width <= 0.0)
        return std::max (x, 0.0);
    if (x <= -0.5 * width)
        return 0.0;
    // With width 10, an overshoot of 0 gives 25 / 20 = 1.25 dB, and one of 5 gives 100 / 20 = 5,
    // where the curve meets the straight line.
    if (x < 0.5 * width)
        return (x + 0.5 * width) * (x + 0.5 * width) / (2.0 * width);
    return x;
}

[[nodiscard]] float sanitised (float x) noexcept
{
    // One non-finite sample would otherwise stay in the recursive detector and cell states for
    // good.
    return std::isfinite (x) ? std::clamp (x, -inputLimit, inputLimit) : 0.0f;
}

// -100 dB and below mute; not a number is the default, 0 dB.
[[nodiscard]] float makeUpGain (float db) noexcept
{
    if (std::isnan (db))
        return 1.0f;
    return db > -100.0f ? (float) std::pow (10.0, std::min (db, 100.0f) / 20.0) : 0.0f;
}

[[nodiscard]] float calibrationOf (const CompSlotControls& controls) noexcept
{
    return std::isfinite (controls.cal) && controls.cal > 0.0f ? controls.cal : 1.0f;
}

// Cell rows: level, asymmetry, feedthrough, clip, reduction.
struct CellRow
{
    double b0, b1, b2, b3, b4;
};
constexpr std::array<CellRow, 2> cellRows { { { 0.035, 0.1, 0.22, 4.4, 2.0 }, { 0.004, 0.04, 0.05, 6.3, 0.8 } } };
} // namespace

double VcaEngine::Cell::process (double x, double gain, double reductionDb, double ft) noexcept
{
    // Returns only what the cell adds to the signal, o - u plus the feedthrough; the caller adds
    // the clean x * gain itself. Subtracting the running mean square from the squared signal keeps
    // the even-order term from building up a constant offset.
    const double u = x * gain;
    const double d = u * u - meanSquare;
    meanSquare += d * coefficient;

    // Reduction deepens the cubic term: at 15 dB, a cell whose reduction value is 2 has three
    // times the cubic distortion it has at 0 dB.
    double o = d * evenGain - (reductionDb / 15.0 * reduction + 1.0) * oddGain * u * u * u + u;
    const double magnitude = std::abs (o);
    // Bends smoothly towards the clip value without reaching it. With clip 4.4 the bend starts at
    // 3.3 with slope 1, and a magnitude of 4.4 gives t = 1 and comes out as 3.85.
    if (magnitude > limitStart)
    {
        const double t = (magnitude - limitStart) / limitSpan;
        o = std::copysign (t * limitSpan / (t + 1.0) + limitStart, o);
    }
    return ft * feedthrough + (o - u);
}

VcaEngine::VcaEngine()
{
    updateCells();
}

int VcaEngine::prepare (double sampleRate, int maxBlock, int numChannels)
{
    baseRate = sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate : 48000.0;
    maxBlockSize = std::max (maxBlock, 1);
    channels = std::clamp (numChannels, 1, 2);
    order = twiceBelow88k2 (baseRate);
    highRate = baseRate * (double) (1 << order);

    oversampler.prepare (channels, order, OversamplingFilter::halfBandFir, maxBlockSize, true);
    latencySamples = (int) std::lround (oversampler.latency());

    autoFast = onePoleForTime (0.1, highRate);
    autoSlow = onePoleForTime (12.0, highRate);
    referenceUp = onePoleForTime (2.0, highRate);
    referenceDown = onePoleForTime (12.0, highRate);
    // A power average with time constant T falls by (10 / ln 10) / T dB per second, so this one
    // releases at 125 dB per second.
    meanSquareCoefficient = onePoleForTime ((10.0 / std::numbers::ln10) / 125.0, highRate);
    // A full crossfade from 0 to 1 takes 30 ms, whatever the rate.
    blendStep = 1.0 / (0.03 * highRate);
    feedthroughCoefficient = onePoleForTime (0.05, highRate);
    for (auto& channel : cells)
        for (auto& c : channel)
            c.coefficient = onePoleForTime (0.01, highRate);

    // The calibration ramp is stepped once per oversampled sample and the make-up ramp once per
    // output sample, so each needs its own rate to last 50 ms.
    calibration.reset (highRate, 0.05);
    makeUp.reset (baseRate, 0.05);
    // Preparing the pad again with its present delay keeps an alignment set earlier while taking
    // on the new channel count.
    outputPad.prepare (outputPad.delay(), channels);

    reset();
    return latencySamples;
}

void VcaEngine::prepareOutputPad (int delaySamples)
{
    outputPad.prepare (delaySamples, channels);
}

void VcaEngine::reset() noexcept
{
    consoleReduction = slowReference = 0.0;
    // 1e-24 in power is -240 dB, matching the level below and the floor used in the detector.
    meanSquareLeft = meanSquareRight = 1.0e-24;
    rmsLevel = -240.0;
    rmsReduction = 0.0;
    for (auto& channel : cells)
        for (auto& c : channel)
            c.meanSquare = 0.0;
    sidechainLowLeft = sidechainLowRight = 0.0;
    feedthroughFollower = 0.0;
    lastReduction = 0.0;
    initialised = false;

    oversampler.reset();
    outputPad.clear();
    meter = 0.0f;
}

void VcaEngine::configure (const CompSlotControls& controls) noexcept
{
    current = VcaSettings::fromControls (controls);
    const double rail = std::isfinite (controls.rail) ? controls.rail : 1.0;
    // The lower bound keeps both the logarithm below and the later division by the rail finite.
    railFactor = std::max (railShare (rail, 0.5), 1.0e-12);

    const auto& ratioClass = vca::ratioClassFor (current.ratio);
    // A lower rail lowers this threshold too: a railFactor of 0.5 takes about 6 dB off. The RMS
    // law's threshold does not follow the rail.
    consoleThreshold = current.threshold + ratioClass.thresholdOffsetDb + 20.0 * std::log10 (railFactor);
    ratioMinusOne = ratioClass.ratio - 1.0;
    consoleKnee = ratioClass.kneeDb;

    // Attack arrives in milliseconds and release in seconds, hence the different scaling.
    attackCoefficient = onePoleForTime (std::max (current.attack, 0.001) * 0.001, highRate);
    releaseCoefficient = onePoleForTime (std::max (current.release, 0.01), highRate);

    rmsThreshold = current.threshold;
    // 99.95 as the control's float holds it (just below the decimal) still counts as infinity:1.
    rmsSlope = current.ratio >= (double) 99.95f ? 1.0 : 1.0 - 1.0 / current.ratio;
    rmsKnee = current.overEasy ? 10.0 : 0.0;

    sidechainCoefficient = current.sidechainHz > 0.0 ? onePoleForFrequency (current.sidechainHz, highRate) : 0.0;

    lawTarget = current.law == vca::rmsPunch ? 1.0 : 0.0;
    cellTarget = current.cell == vca::modernIc ? 1.0 : 0.0;

    // Only derived cell values are rewritten here; each cell's running mean square survives, so
    // settings can change between blocks without restarting it.
    updateCells();

    calibration.setTargetValue (calibrationOf (controls));
    makeUp.setTargetValue (makeUpGain (controls.vcamakeup));

    // The first configure after a reset starts every glide and ramp at its target.
    if (! initialised)
    {
        lawBlend = lawTarget;
        cellBlend = cellTarget;
        calibration.setCurrentAndTargetValue (calibration.getTargetValue());
        makeUp.setCurrentAndTargetValue (makeUp.getTargetValue());
        initialised = true;
    }
}

// Each unit scatters every cell value; pair drift moves the right channel's values towards the
// partner unit's (all the way at 1), and the right channel's gain factor mirrors the left's.
void VcaEngine::updateCells() noexcept
{
    const int unit = current.unit;
    const int partner = partnerUnit (unit);
    const double pair = current.pair;

    const auto rightValue = [&] (std::uint32_t tag)
    {
        const double own = unitHash (unit, tag);
        if (pair <= 0.0)
            return own;
        const double theirs = unitHash (partner, tag);
        return pair >= 1.0 ? theirs : own + (theirs - own) * pair;
    };

    constexpr std::uint32_t gainTag = 0xA97288EDu;
    const double h0 = unitHash (unit, gainTag);
    const std::array<double, 2> channelGain { 1.0 + 0.04 * h0, pair <= 0.0 ? 1.0 - 0.04 * h0 : 1.0 - 0.04 * rightValue (gainTag) };

    // The fourth power keeps low settings subtle: 0.5 gives a sixteenth of the full feedthrough.
    const double feedthrough4 = std::pow (current.feedthrough, 4.0);
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto value = [&] (std::uint32_t tag) { return ch == 0 ? unitHash (unit, tag) : rightValue (tag); };
        const double e = channelGain[(size_t) ch];

        for (std::uint32_t j = 0; j < 2; ++j)
        {
            // The offset gives the second cell its own stream tags, so the two cells of a unit
            // deviate independently.
            const std::uint32_t s = j * 0x5EBCA6B0u;
            const double l = value (s + 0x85EBCA6Bu);
            const double o = value (s + 0x0BD794D6u);
            const double w = value (s + 0x91C35F41u);
            const double q = value (s + 0x17AF29ACu);
            const auto& row = cellRows[j];

            auto& c = cells[(size_t) ch][j];
            const double rr = std::clamp (0.12 * o + current.symmetry, -1.0, 1.0);
            c.level = (0.25 * l + 1.0) * row.b0 * e;
            // Unit 1 with symmetry at 0 has rr = 0 and so no even-order term. The factor grows
            // steeply: rr = 1 gives 15 times the row's value.
            c.asymmetry = (14.0 * rr * rr + 1.0) * rr * row.b1;
            c.feedthrough = feedthrough4 * row.b2 * (0.3 * w + 1.0) * e;
            c.clip = (0.05 * q + 1.0) * row.b3;
            c.reduction = row.b4;

            // Worked out once here so that the per-sample code only multiplies. Dividing by clip
            // and its square scales both terms with the ceiling.
            c.evenGain = c.asymmetry / c.clip;
            c.oddGain = c.level / (c.clip * c.clip);
            c.limitStart = 0.75 * c.clip;
            c.limitSpan = c.clip - c.limitStart;
        }
    }
}

void VcaEngine::process (float* const* block, int numChannels, int numSamples) noexcept
{
    const int count = std::min (numChannels, channels);
    if (! oversampler.isPrepared() || count < 1)
        return;

    // Longer blocks than prepared go through in prepared-size pieces.
    for (int done = 0; done < numSamples;)
    {
        const int chunk = std::min (numSamples - done, maxBlockSize);
        // In mono both entries point at the same channel, and count keeps the second from being
        // processed.
        std::array<float*, 2> piece { block[0] + done, block[count - 1] + done };
        processChunk (piece.data(), count, chunk);
        done += chunk;
    }

    meter = (float) std::max (lastReduction, 0.0);
}

void VcaEngine::processChunk (float* const* block, int numChannels, int numSamples) noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
        std::transform (block[ch], block[ch] + numSamples, block[ch], sanitised);

    auto* const* high = oversampler.upChannels (block, numChannels, numSamples);
    processHighRate (high[0], numChannels > 1 ? high[1] : nullptr, numSamples * oversampler.factor());
    oversampler.downChannels (block, numChannels, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        // Taken once per sample, outside the channel loop; otherwise stereo would run the ramp
        // twice as fast and give the channels different gains.
        const float gain = makeUp.getNextValue();
        for (int ch = 0; ch < numChannels; ++ch)
            block[ch][i] *= gain;
    }

    outputPad.process (block, numChannels, numSamples);
}

void VcaEngine::processHighRate (float* left, float* right, int numSamples) noexcept
{
    if (! initialised)
        return;

    const double r = railFactor;
    const double inverseRail = 1.0 / r;
    const bool autoRelease = current.autoRelease;

    // Outside a calibration ramp the drive and its inverse hold for the block.
    const bool driveMoves = calibration.isSmoothing();
    // The fixed factor 2 is taken back out of the detectors, but the calibration is not: cal 2
    // makes the signal meet the thresholds about 6 dB sooner. The inverse restores the level at
    // the output.
    double drive = 2.0 * (double) calibration.getTargetValue();
    double inverseDrive = 1.0 / drive;

    for (int i = 0; i < numSamples; ++i)
    {
        if (driveMoves)
        {
            drive = 2.0 * (double) calibration.getNextValue();
            inverseDrive = 1.0 / drive;
        }
        const double xL = (double) left[i] * drive;
        // Mono feeds the left signal to both detector sides, so the peak and the mean of the two
        // squares equal those of the one channel.
        const double xR = right != nullptr ? (double) right[i] * drive : xL;

        // Side chain: an optional one-pole high-pass.
        double dL = xL, dR = xR;
        if (sidechainCoefficient > 0.0)
        {
            sidechainLowLeft += (xL - sidechainLowLeft) * sidechainCoefficient;
            sidechainLowRight += (xR - sidechainLowRight) * sidechainCoefficient;
            dL = xL - sidechainLowLeft;
            dR = xR - sidechainLowRight;
        }

        // The detectors' levels: the peak for "Console Bus" and, while that law is heard, the
        // mean square of both channels for "RMS Punch" (its means always run), in one pair of
        // logarithms.
        meanSquareLeft += (dL * dL - meanSquareLeft) * meanSquareCoefficient;
        meanSquareRight += (dR * dR - meanSquareRight) * meanSquareCoefficient;
        const double peak = std::max (std::abs (dL), std::abs (dR));
        // Testing the target as well has the RMS reduction computed on the very sample where a
        // glide towards it begins, so no stale value is blended in.
        const bool rmsHeard = lawBlend > 0.0 || lawTarget > 0.0;
        const DoublePair levels = (rmsHeard ? fastLog2Pair (DoublePair { peak, std::max ((meanSquareLeft + meanSquareRight) * 0.5, 1.0e-24) })
                                            : DoublePair { fastLog2 (peak), 0.0 })
                                * dbPerLog2;

        // "Console Bus": the detector hears its own output (feedback), so the level it sees
        // is the peak less the reduction already applied.
        const double peakDb = std::max (levels[0] - consoleReduction, -240.0);
        // Multiplying by ratio - 1 suits a detector that sees the reduced level. At ratio 4 and 12
        // dB over, with a hard knee, it settles at 9 dB of reduction: the detector then sees 3 dB
        // over, and 3 x 3 = 9.
        const double target = kneeCurve (peakDb - driveDb - consoleThreshold, consoleKnee) * ratioMinusOne;
        if (target > consoleReduction)
        {
            consoleReduction += (target - consoleReduction) * attackCoefficient;
        }
        else
        {
            // Auto release recovers quickly from short peaks and slowly from sustained reduction.
            // With slowReference at 2 dB and reduction at 6, the 0.1 s release runs until about
            // 2.3 dB, then the 12 s one takes over. Long compression lifts the reference, so less
            // of the recovery is fast.
            const double coefficient = ! autoRelease ? releaseCoefficient
                                     : (consoleReduction > slowReference + 0.3 ? autoFast : autoSlow);
            consoleReduction += (target - consoleReduction) * coefficient;
        }
        if (autoRelease)
            slowReference += (consoleReduction - slowReference) * (consoleReduction > slowReference ? referenceUp : referenceDown);
        else
            slowReference = 0.0;

        // "RMS Punch": feed-forward.
        if (rmsHeard)
        {
            // Half of 20 log10 of the mean square is its level in dB. A sine of peak 1 at cal 1 is
            // driven to peak 2, mean square 2 or 3.01 dB, so it reads 0 dB here.
            rmsLevel = 0.5 * levels[1] - 3.0103;
            rmsReduction = kneeCurve (rmsLevel - rmsThreshold, rmsKnee) * rmsSlope;
        }

        // Law and cell glides.
        lawBlend = lawBlend < lawTarget ? std::min (lawBlend + blendStep, lawTarget) : std::max (lawBlend - blendStep, lawTarget);
        cellBlend = cellBlend < cellTarget ? std::min (cellBlend + blendStep, cellTarget) : std::max (cellBlend - blendStep, cellTarget);

        // The laws are blended in dB: 4 dB and 8 dB halfway through a glide give 6 dB.
        const double reduction = consoleReduction + (rmsReduction - consoleReduction) * lawBlend;
        const double gain = dbToGain (-reduction);

        // The fast part of the control signal leaks into the audio.
        const double f = 0.0061 * reduction;
        feedthroughFollower += (f - feedthroughFollower) * feedthroughCoefficient;
        const double ft = f - feedthroughFollower;

        // A cell that is not heard keeps only its mean current.
        const auto cellOutput = [&] (double x, int ch)
        {
            auto& pair = cells[(size_t) ch];
            // Dividing by the rail on the way in and multiplying the colour by it on the way out
            // lowers the cells' ceiling with the rail. At 0.5 they bend at half the signal level,
            // while the clean part x * gain is unaffected.
            const double u = x * inverseRail;
            double colour;
            if (cellBlend <= 0.0)
            {
                colour = pair[0].process (u, gain, reduction, ft);
                pair[1].track (u, gain);
            }
            else if (cellBlend >= 1.0)
            {
                pair[0].track (u, gain);
                colour = pair[1].process (u, gain, reduction, ft);
            }
            else
            {
                const double early = pair[0].process (u, gain, reduction, ft);
                colour = early + (pair[1].process (u, gain, reduction, ft) - early) * cellBlend;
            }
            return x * gain + r * colour;
        };

        left[i] = (float) (cellOutput (xL, 0) * inverseDrive);
        if (right != nullptr)
            right[i] = (float) (cellOutput (xR, 1) * inverseDrive);

        lastReduction = reduction;
    }
}
} // namespace jx::strip
