/*
 * Carries audio through a tape path sample by sample: magnetic recording with bias, the moving
 * tape, then replay filters, dropouts and hiss. setLaw limits and stores the controls,
 * processSample glides toward them, and the recorded signal, dry signal and level envelope travel
 * on the tape as one frame so that they arrive together. The fractional delay left by the record
 * stage is made up at replay, which keeps the total latency whole. prepare must run before audio;
 * it finishes with reset, which seats the unit's random streams and settles the magnetic state.
 */
#include "TapeMachine.h"

#include "TapeRandom.h"
#include "shell/dsp/DspUtil.h"
#include "shell/dsp/FastMath.h"
#include "shell/dsp/UnitScatter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace jx::tape
{
namespace
{
constexpr double pi = std::numbers::pi;

float clampFinite (float v, float lo, float hi, float fallback) noexcept
{
    // A plain clamp would let NaN through; infinities take the fallback as well, not the nearer
    // limit.
    return std::isfinite (v) ? std::clamp (v, lo, hi) : fallback;
}

// How strongly the bias tilts the high band, by speed (rows) and stock (columns).
constexpr double tiltFactors[4][3] {
    { 7.0, 6.0, 7.0 },
    { 5.0, 4.5, 5.5 },
    { 3.0, 3.0, 3.4 },
    { 1.2, 1.5, 1.5 },
};

// A unit's tolerance stream k (1..9); unit 1 is the calibrated machine and draws 0 everywhere.
double unitDraw (int unit, int k) noexcept
{
    return unitScatter (unit, 0x54415045u + (std::uint32_t) k);
}
} // namespace

TapeMachine::TapeMachine()
{
    motor.prepare (rate);
    motor.resetSpeed (15.0, true);
}

void TapeMachine::setLaw (const TapeLaw& incoming) noexcept
{
    // This copy holds values already clamped, so an out-of-range control that stays put doesn't
    // count as a change below.
    const TapeLaw before = law;
    law = incoming;
    law.bias = clampFinite (law.bias, -1.0f, 1.0f, 0.0f);
    law.flutter = clampFinite (law.flutter, 0.0f, 1.0f, 0.0f);
    law.varispeed = clampFinite (law.varispeed, -12.0f, 12.0f, 0.0f);
    law.noise = clampFinite (law.noise, 0.0f, 1.0f, 0.0f);
    law.azimuth = clampFinite (law.azimuth, -1.0f, 1.0f, 0.0f);
    law.headWear = clampFinite (law.headWear, 0.0f, 1.0f, 0.0f);
    law.dropoutAmount = clampFinite (law.dropoutAmount, 0.0f, 1.0f, 0.0f);
    law.pairDrift = clampFinite (law.pairDrift, 0.0f, 1.0f, 0.0f);
    law.calibrationFlux = clampFinite (law.calibrationFlux, 200.0f, 600.0f, 320.0f);
    law.supplyGain = clampFinite (law.supplyGain, 0.25f, 1.25f, 1.0f);
    law.unit = std::clamp (law.unit, 1, 8);
    law.stockIndex = (std::uint8_t) std::min<int> (law.stockIndex, 2);

    varispeedFactor = std::exp2 (law.varispeed / 12.0);
    factor = oversamplingFactor (rate, law.highQuality);
    // Before prepare the stage reports its default of 1; prepare reads the count again once the
    // filters are designed.
    subSteps = stage[0].subStepsFor (factor);

    // A new unit restarts motor phases, bias and random streams; pair drift can move continuously,
    // so it touches the offsets alone.
    if (law.unit != before.unit)
        applyUnit (UnitMode::full);
    else if (law.pairDrift != before.pairDrift)
        applyUnit (UnitMode::offsetsOnly);

    if (prepared && (law.unit != before.unit || law.stockIndex != before.stockIndex
                     || law.dropoutAmount != before.dropoutAmount))
        updateDropoutRates();
}

void TapeMachine::applyUnit (UnitMode mode) noexcept
{
    const int u = law.unit;
    offsets.wowHz = 1.05 * (1.0 + 0.18 * unitDraw (u, 1));
    offsets.flutterHz = 11.7 * (1.0 + 0.22 * unitDraw (u, 2));
    offsets.wowPhase = pi * (1.0 + unitDraw (u, 3));
    offsets.flutterPhase = pi * (1.0 + unitDraw (u, 4));
    offsets.biasPhase = pi * (1.0 + unitDraw (u, 5));
    offsets.recordGainLeft = 0.018 * unitDraw (u, 6);
    offsets.recordGainRight = 0.018 * unitDraw (u, 7);
    offsets.headLeft = 0.055 * unitDraw (u, 8);
    offsets.headRight = 0.055 * unitDraw (u, 9);

    // Pair drift walks the right channel toward the machine two serials up the shelf.
    const double p = law.pairDrift;
    if (p > 0.0)
    {
        const int partner = partnerUnit (u);
        offsets.recordGainRight += (0.018 * unitDraw (partner, 7) - offsets.recordGainRight) * p;
        offsets.headRight += (0.055 * unitDraw (partner, 9) - offsets.headRight) * p;
        // The exact partner values are set at full drift, as the interpolation above may round
        // just beside them.
        if (p >= 1.0)
        {
            offsets.recordGainRight = 0.018 * unitDraw (partner, 7);
            offsets.headRight = 0.055 * unitDraw (partner, 9);
        }
    }

    if (mode == UnitMode::full && prepared)
        reseat();
}

void TapeMachine::reseat() noexcept
{
    const auto u = (std::uint32_t) law.unit;
    motor.seat (offsets.wowHz, offsets.flutterHz, offsets.wowPhase, offsets.flutterPhase, seedFrom (u + 0x54415045u));
    biasSine = std::sin (offsets.biasPhase);
    biasCosine = std::cos (offsets.biasPhase);
    // 0 matches no factor, so fillBias works out its step again; the step depends on the sample
    // rate too, which can change while the factor stays.
    stepFactor = 0;
    hissState = { seedFrom (31u * u + 0x4C454654u), seedFrom (47u * u + 0x52474854u) };
    dropout[0].seed (seedFrom (17u * u + 0x44524F50u));
    dropout[1].seed (seedFrom (29u * u + 0x4F584944u));
    for (auto& d : dropout)
    {
        d.setSampleRate (rate);
        d.restart();
    }
}

void TapeMachine::updateDropoutRates() noexcept
{
    // Stock 2 drops out even with the amount at 0 (0.3, rising to 0.72); the others start at 0 and
    // reach 0.055.
    const double x = law.stockIndex == 2 ? 0.42 * law.dropoutAmount + 0.3 : 0.055 * law.dropoutAmount;
    dropout[0].setRate (x);
    dropout[1].setRate (0.91 * x);
}

void TapeMachine::prepare (double sampleRate)
{
    rate = std::isfinite (sampleRate) ? std::clamp (sampleRate, 8000.0, 384000.0) : 48000.0;
    head.prepare (rate);
    for (auto& s : stage)
        s.design (rate);
    for (auto& r : replay)
    {
        r.setSampleRate (rate);
        r.clear();
    }
    motor.prepare (rate);
    lawCoefficient = onePoleForTime (0.02, rate);
    attack = onePoleForTime (0.004, rate);
    release = onePoleForTime (0.08, rate);
    hissMeterCoefficient = onePoleForTime (0.12, rate);

    // The replay heads take up the record stage's fractional delay, so the whole machine is late
    // by a whole number of samples and the unrecorded path can match it exactly.
    const double delay = std::clamp (stage[0].linearDelay(), 0.0, (double) (maxDryHold - 2));
    // A measured delay of 10.3 samples splits into 10 and 0.3; replay then delays by 1 - 0.3 =
    // 0.7, and 10.3 + 0.7 makes 11. The dry hold looks back recordDelay + 1, also 11.
    recordDelay = (int) std::floor (delay);
    recordFraction = delay - recordDelay;

    factor = oversamplingFactor (rate, law.highQuality);
    subSteps = stage[0].subStepsFor (factor);
    applyUnit (UnitMode::offsetsOnly);
    prepared = true;
    reset();
}

void TapeMachine::reset() noexcept
{
    if (! prepared)
        return;
    head.reset();
    clearFilterStates();

    const double nominal = nominalIps (law.speedIndex);
    motor.resetSpeed (nominal * varispeedFactor, law.transport);

    // The smoothers jump to their targets before preroll, which reads the bias and supply from
    // them.
    smoothBias = law.bias;
    smoothFlutter = law.flutter;
    smoothWear = law.headWear;
    smoothAzimuth = law.azimuth;
    smoothSupply = law.supplyGain;
    smoothBlend = law.recordReplay ? 1.0 : 0.0;
    smoothNoise = law.noise;

    reseat();
    hissTilt = {};
    for (auto& d : dryHold)
        d.fill (0.0f);
    dryHoldIndex = 0;
    envelope = hissLevel = 0.0;
    lossCountdown = 0;
    updateDropoutRates();
    preroll();
    meters = {};
}

void TapeMachine::clearFilterStates() noexcept
{
    for (auto& s : stage)
        s.clear();
    for (auto& r : replay)
        r.clear();
}

void TapeMachine::fillBias (double* out, double& sine, double& cosine, bool advance) noexcept
{
    if (factor != stepFactor)
    {
        const double oversampled = factor * rate;
        const double step = 2.0 * pi * biasFrequency (rate, oversampled) / (subSteps * oversampled);
        stepCosine = std::cos (step);
        stepSine = std::sin (step);
        stepFactor = factor;
    }
    const double amplitude = fastExp2 (0.72 * smoothBias) * tapeStock (law.stockIndex).biasLevel;
    const int count = factor * subSteps;
    for (int n = 0; n < count; ++n)
    {
        // Turns the sine and cosine pair by one step with the angle-sum formulas, sparing a sin
        // call per sub-step.
        const double s = stepCosine * sine + stepSine * cosine;
        cosine = stepCosine * cosine - stepSine * sine;
        sine = s;
        out[n] = s * amplitude;
    }
    if (advance)
    {
        // One Newton step toward 1 / radius stops rounding from growing or shrinking the
        // oscillator: a squared radius of 1.02 gives 0.99, against an exact 0.9901.
        const double g = 1.5 - (sine * sine + cosine * cosine) * 0.5;
        sine *= g;
        cosine *= g;
    }
}

// Runs 96 silent samples with bias, so the magnetisation settles before audio arrives and its
// resting output can be taken as DC. The bias phase is copied, which leaves the machine's own
// oscillator where reseat put it.
void TapeMachine::preroll() noexcept
{
    const auto& stock = tapeStock (law.stockIndex);
    const double supply = std::max (1.0 + 0.6 * (smoothSupply - 1.0), 0.25);
    const double drive = law.calibrationFlux / 320.0 * stock.drive / supply;
    const double under = std::max (-smoothBias, 0.0);
    double sine = biasSine, cosine = biasCosine;
    for (int n = 0; n < 96; ++n)
    {
        fillBias (biasBlock.data(), sine, cosine, false);
        double l = 0.0, r = 0.0;
        MagneticStage::processPair (stage[0], stage[1], l, r, biasBlock.data(), factor, subSteps, stock, drive,
                                    0.075 * under, -0.06 * under);
    }
    for (auto& s : stage)
        s.settleDc();
}

double TapeMachine::noiseSample (int channel) noexcept
{
    const auto c = (size_t) (channel & 1);
    const double u = nextUniform (hissState[c]);
    hissTilt[c] += (u - hissTilt[c]) * 0.08;
    // Subtracting the low-passed noise tilts the hiss upward: the gain is 0.26 at the bottom and
    // about 0.76 at the top of the band.
    return 0.78 * u - 0.52 * hissTilt[c];
}

void TapeMachine::updateHeadLosses (double x) noexcept
{
    const auto& stock = tapeStock (law.stockIndex);
    // Floors for a stopped motor: the corners stay above zero, and the bump, which grows as the
    // tape slows, stops growing below 3.75 ips.
    const double e = std::max (motor.speed(), 0.25);
    const double s = std::max (e, 3.75);
    double bumpHz, nominalGap, bumpDb;
    if (law.portable)
    {
        bumpHz = 28.0 * e / 3.75;
        nominalGap = 13000.0 * std::pow (e / 3.75, 0.4);
        bumpDb = 1.8 * std::pow (3.75 / s, 0.25);
    }
    else
    {
        bumpHz = 50.0 * e / 15.0;
        nominalGap = 40000.0 * std::pow (e / 15.0, 0.6);
        bumpDb = 1.2 * std::pow (15.0 / s, 0.55);
    }
    bumpDb = std::clamp (bumpDb, 0.35, 2.2);

    const double l = std::clamp (smoothWear + 0.55 * law.dropoutAmount, 0.0, 1.4);
    // Wear bites harder the further it goes: l = 0.5 leaves 0.34 of the gap corner, and from there
    // it soon meets the 0.15 floor.
    const double l2 = 1.0 - 0.66 * l * (1.0 + 4.0 * l * l);
    const double worn = std::max (l2, 0.15) / stock.wear * nominalGap;

    const double over = std::max (smoothBias, 0.0);
    const double overBias = (3.0 * over * over + 1.0) * over;
    const double onset = std::max (std::pow (e / 3.75, 0.92) * stock.erasure * 0.1, 0.04);
    // No loss up to the onset level; at twice the onset this is 1 and the corner below is divided
    // by 2.35.
    const double erasure = std::max (x / onset - 1.0, 0.0);
    const double gapHz = std::clamp (worn / (1.35 * erasure + 1.0) / (0.12 * overBias + 1.0), 1200.0, 0.48 * rate);

    const int speedRow = law.speedIndex <= 3 ? law.speedIndex : 2;
    // Under-bias brightens and over-bias dulls: at 15 ips with stock 0, full under-bias gives +3
    // dB, full over-bias -0.6 x 4 x 3 = -7.2 dB.
    const double tilt = tiltFactors[speedRow][law.stockIndex] * (smoothBias < 0.0 ? -smoothBias : -0.6 * overBias);

    replay[0].configure (bumpHz, bumpDb, gapHz, tilt);
    replay[1].configure (bumpHz, bumpDb, gapHz * (1.0 + 0.008 * offsets.recordGainRight), tilt);

    const auto rollOff = [] (double corner)
    {
        // Second-order roll-off at 12 kHz as a loss factor; a corner at 12 kHz gives 1.41, or 3
        // dB.
        const double ratio = 12000.0 / std::max (corner, 100.0);
        return std::sqrt (1.0 + ratio * ratio * ratio * ratio);
    };
    meters.loss = (float) (20.0 * std::log10 (std::max (rollOff (nominalGap) / rollOff (worn), 1.0e-9)));

    // Each halving of speed adds 3.5 dB of hiss, down to 3.75 ips.
    const double hissDb = stock.hissDb - 3.5 * std::log2 (std::max (motor.speed(), 3.75) / 15.0) + (law.portable ? 3.0 : 0.0);
    hissGain = std::pow (10.0, hissDb / 20.0);
}

void TapeMachine::processSample (float& left, float& right, bool mono) noexcept
{
    if (! prepared || head.ringLength() == 0)
        return;

    // One NaN would stay in the recursive filters, so it becomes silence; the range limit comes
    // before the hysteresis solver.
    double e = std::isfinite (left) ? std::clamp ((double) left, -16.0, 16.0) : 0.0;
    double r = mono ? e : (std::isfinite (right) ? std::clamp ((double) right, -16.0, 16.0) : 0.0);

    const double k = lawCoefficient;
    smoothBias += (law.bias - smoothBias) * k;
    smoothFlutter += (law.flutter - smoothFlutter) * k;
    smoothWear += (law.headWear - smoothWear) * k;
    smoothAzimuth += (law.azimuth - smoothAzimuth) * k;
    smoothSupply += (law.supplyGain - smoothSupply) * k;
    smoothBlend += ((law.recordReplay ? 1.0 : 0.0) - smoothBlend) * k;
    // Zero cuts the hiss at once, since a glide would only creep toward it and keep the noise
    // branch running.
    smoothNoise = law.noise == 0.0f ? 0.0 : smoothNoise + (law.noise - smoothNoise) * k;

    // Transport.
    const double nominal = nominalIps (law.speedIndex);
    motor.stepSpeed (nominal * varispeedFactor, law.transport, law.portable);
    const double w = motor.wowFlutter (smoothFlutter, nominal, law.portable, law.transport);
    const double ratio = std::clamp (motor.speed() / nominal * (1.0 + w), 0.0, 4.0);

    // Record.
    const auto& stock = tapeStock (law.stockIndex);
    // A sagging supply raises the drive and lowers the output: a supplyGain of 0.5 gives 0.7 here,
    // so drive grows 1.43 times and the output is scaled by 0.7.
    const double supply = 1.0 + 0.6 * (smoothSupply - 1.0);
    const double drive = law.calibrationFlux / 320.0 * stock.drive / std::max (supply, 0.25);
    const double under = std::max (-smoothBias, 0.0);
    const double asymmetry = (6.0 * under * under + 1.0) * under;
    fillBias (biasBlock.data(), biasSine, biasCosine, true);
    double recL = (1.0 + offsets.recordGainLeft) * e;
    double recR = (1.0 + offsets.recordGainRight) * r;
    MagneticStage::processPair (stage[0], stage[1], recL, recR, biasBlock.data(), factor, subSteps, stock, drive,
                                0.075 * asymmetry, -0.06 * asymmetry);
    recL *= supply;
    recR *= supply;

    const double level = std::max (std::abs (e), std::abs (r)) * drive;
    envelope += (level - envelope) * (level > envelope ? attack : release);

    head.write ({ (float) recL, (float) recR, (float) e, (float) r, (float) envelope });
    const TapeFrame played = head.read();

    if (--lossCountdown <= 0)
    {
        updateHeadLosses (played.envelope);
        lossCountdown = 16;
    }

    // Replay heads: azimuth turns the two heads' delays in opposite directions.
    const double z = std::clamp (0.78 * smoothAzimuth + (law.unit != 1 ? 0.035 : 0.0), -0.92, 0.92);
    double outL = replay[0].process (played.recordedLeft, 1.0 + z + offsets.headLeft - recordFraction);
    double outR = replay[1].process (played.recordedRight, 1.0 - z + offsets.headRight - recordFraction);

    // The unrecorded path, held as long as the recorded one takes beyond the tape.
    dryHold[0][(size_t) dryHoldIndex] = played.dryLeft;
    dryHold[1][(size_t) dryHoldIndex] = played.dryRight;
    const int older = (dryHoldIndex - recordDelay - 1 + maxDryHold) % maxDryHold;
    const double dryL = dryHold[0][(size_t) older];
    const double dryR = dryHold[1][(size_t) older];
    dryHoldIndex = (dryHoldIndex + 1) % maxDryHold;

    outL *= dropout[0].next();
    outR *= dropout[1].next();

    if (smoothNoise > 0.0)
    {
        // Hiss comes in after the dropouts, which therefore don't dip it, but before the stop
        // fade, which does.
        const double level = hissGain * smoothNoise;
        const double hissL = level * noiseSample (0);
        const double hissR = level * noiseSample (1);
        outL += hissL;
        outR += hissR;
        const double peak = std::max (std::abs (hissL), std::abs (hissR));
        hissLevel += (peak - hissLevel) * hissMeterCoefficient;
    }

    // With the motor off the last running speed is the yardstick, so the sound fades as the tape
    // coasts down.
    const double reference = law.transport ? motor.target() : motor.lastRunningSpeed();
    const double q = std::clamp (motor.speed() / std::max (reference, 0.01), 0.0, 1.0);
    // Smoothstep: half speed gives 0.5, a quarter gives 0.16.
    const double fade = q * q * (3.0 - 2.0 * q);

    const double c = smoothBlend;
    outL = ((1.0 - c) * dryL + c * outL) * fade;
    outR = ((1.0 - c) * dryR + c * outR) * fade;
    if (mono)
        outL = outR = 0.5 * (outL + outR);

    if (! std::isfinite (outL) || ! std::isfinite (outR))
    {
        // One silent sample and cleared filters let the machine recover; tape contents and motor
        // carry on.
        outL = outR = 0.0;
        clearFilterStates();
    }
    left = (float) std::clamp (outL, -32.0, 32.0);
    right = (float) std::clamp (outR, -32.0, 32.0);

    // An envelope of 0.15 reads as 0.5, and 0.6 or more as full.
    meters.flux = (float) std::clamp (std::sqrt (std::max (played.envelope, 0.0f) / 0.6), 0.0, 1.0);
    meters.speed = (float) motor.speed();

    // The tape moves last, after this sample's write and read at the present position.
    head.advance (ratio, law.transport);
}
} // namespace jx::tape
