#include "ExciterChannel.h"

#include "ExciterLaw.h"
#include "SidebandGain.h"
#include "shell/dsp/FastMath.h"
#include "shell/dsp/UnitScatter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace jx::qf
{
namespace
{
// The stream tags of the seven seat values: base + 1 .. base + 7.
constexpr std::uint32_t seatStreamBase = 0x51460000u;

// The rail comes from another process: a zero or broken value must never reach a division.
constexpr double minimumRail = 0.25;
constexpr double maximumRail = 1.25;

double clampOr (double value, double low, double high, double fallback) noexcept
{
    return std::isfinite (value) ? std::clamp (value, low, high) : fallback;
}

double coefficientFor (double seconds, double rate) noexcept
{
    return 1.0 - std::exp (-1.0 / (seconds * rate));
}

double decibels (double gain) noexcept { return 20.0 * std::log10 (gain); }
using law::gainOf;
using law::makeupDb;
using law::stressDecay;

// Per-sample forms of the two above (relative error about 1e-8).
double fastDecibels (double gain) noexcept { return law::decibelsPerOctave * fastLog2 (gain); }
double fastGainOf (double db) noexcept { return fastExp2 (db * law::octavesPerDecibel); }
} // namespace

//==============================================================================
void ExciterChannel::prepare (double engineRate, const ExciterConfig& newConfig, int channelIndex)
{
    rate = engineRate > 0.0 && std::isfinite (engineRate) ? engineRate : 96000.0;

    drive.coeff = coefficientFor (0.05, rate);
    highCorner.coeff = lowCorner.coeff = harmonics.coeff = coefficientFor (0.03, rate);
    sidebandLevel.coeff = girthAmount.coeff = coefficientFor (0.02, rate);
    energyCoeff = coefficientFor (0.08, rate);

    configure (newConfig, channelIndex, true);
    reset();
}

void ExciterChannel::reset()
{
    highPass.clear();
    lowPass.clear();
    generatorEnvelope = girthEnvelope = 0.0;
    tracker = restingOffset();
    stress = gainReduction = 0.0;
    sideEnergy = inputEnergy = 1.0e-9;
    retuneCountdown = 0;
    retune (true);
}

void ExciterChannel::configure (const ExciterConfig& newConfig, int channelIndex, bool force)
{
    config = newConfig;
    config.rail = clampOr (config.rail, minimumRail, maximumRail, 1.0);
    channel = channelIndex;

    seatUnit();

    const auto& s = seats;
    drive.target = clampOr (config.cal, 1.0, 3.0, 1.0);
    highCorner.target = clampOr (config.hftune, 700.0, 7000.0, 3000.0) * (1.0 + 0.04 * s[1]);
    lowCorner.target = clampOr (config.lftune, 50.0, 150.0, 80.0) * (1.0 + 0.05 * s[2]);
    harmonics.target = clampOr (config.harm, 0.0, 1.0, 0.0);
    sidebandLevel.target = sidebandGain (config.mix) * gainOf (s[5]);
    girthAmount.target = std::sqrt (clampOr (config.girth, 0.0, 1.0, 0.0));

    // The rail and the seats move once per block: what follows from them is kept.
    railInverse = 1.0 / config.rail;
    negativeCeiling = (1.0 + 0.06 * s[4]) * 0.5 * config.rail;
    negativeCeilingInverse = 1.0 / negativeCeiling;
    driveAmount = -1.0;
    levelDrive = -1.0;
    thresholdDb = decibels (std::max (config.rail, minimumRail)) + thresholdOffsetDb;
    clipCeiling = 4.5 * gainOf (thresholdDb);
    kneeStartLevel = gainOf (thresholdDb - 3.0);

    if (force)
    {
        for (auto* smoother : { &drive, &highCorner, &lowCorner, &harmonics, &sidebandLevel, &girthAmount })
            smoother->jump();

        retune (true);
    }
}

ExciterChannel::Seats ExciterChannel::seatsFor (int unit, double pair, int channelIndex) noexcept
{
    const auto seatsOfUnit = [] (int u)
    {
        Seats values {};
        for (std::uint32_t k = 1; k <= values.size(); ++k)
            values[k - 1] = unitScatter (u, seatStreamBase + k);
        values[5] *= 0.6;   // the sideband gain scatters by at most 0.6 dB
        return values;
    };

    auto values = seatsOfUnit (unit);

    // Only the right channel drifts, toward the unit two places on in the set.
    if (channelIndex == 1 && pair > 0.0)
    {
        const double t = std::min (pair, 1.0);
        const auto partner = seatsOfUnit (partnerUnit (unit));

        for (size_t k = 0; k < values.size(); ++k)
            values[k] += (partner[k] - values[k]) * t;
    }

    return values;
}

void ExciterChannel::seatUnit()
{
    seats = seatsFor (config.unit, clampOr (config.pair, 0.0, 1.0, 0.0), channel);

    generatorAttack = coefficientFor (0.002, rate);
    generatorRelease = coefficientFor (0.08, rate);

    const double overhangMs = clampOr (config.overhang, 60.0, 400.0, 90.0);
    girthReleaseCoeff = coefficientFor (overhangMs * 0.001 * (1.0 + 0.12 * seats[6]), rate);
}

void ExciterChannel::retune (bool force)
{
    retuneCountdown = retuneInterval;

    // Corners at rest within reach of the last design: nothing to step, nothing to redesign.
    if (! force && highCorner.resting() && lowCorner.resting()
        && std::abs (highCorner.current - lastHighCorner) <= 0.25 && std::abs (lowCorner.current - lastLowCorner) <= 0.05)
        return;

    // The design uses the corners after the first of this period's steps; the smoothers still
    // advance one step per sample since the last retune.
    const double hf = highCorner.step();
    const double lf = lowCorner.step();

    for (auto* corner : { &highCorner, &lowCorner })
        if (! corner->resting())
            for (int i = 1; i < retuneInterval; ++i)
                corner->step();

    if (! force && std::abs (hf - lastHighCorner) <= 0.25 && std::abs (lf - lastLowCorner) <= 0.05)
        return;

    lastHighCorner = hf;
    lastLowCorner = lf;

    const auto angle = [this] (double f) { return 2.0 * std::numbers::pi * std::clamp (f, 10.0, 0.45 * rate) / rate; };

    {
        const double w = angle (hf);
        const double cosW = std::cos (w);
        const double alpha = std::sin (w) / 1.41421356;   // Q = 1/sqrt 2
        const double n = 1.0 + alpha;
        highPass.b0 = (1.0 + cosW) / 2.0 / n;
        highPass.b1 = -(1.0 + cosW) / n;
        highPass.b2 = highPass.b0;
        highPass.a1 = -2.0 * cosW / n;
        highPass.a2 = (1.0 - alpha) / n;
    }
    {
        const double w = angle (lf);
        const double cosW = std::cos (w);
        const double alpha = std::sin (w) / 1.2;           // Q = 0.6
        const double n = 1.0 + alpha;
        lowPass.b0 = (1.0 - cosW) / 2.0 / n;
        lowPass.b1 = (1.0 - cosW) / n;
        lowPass.b2 = lowPass.b0;
        lowPass.a1 = -2.0 * cosW / n;
        lowPass.a2 = (1.0 - alpha) / n;
    }

    const double trackerHz = std::min (std::max (0.12 * hf, 20.0), 0.45 * rate);
    trackerCoeff = 1.0 - std::exp (-2.0 * std::numbers::pi * trackerHz / rate);
}

double ExciterChannel::restingOffset() const noexcept
{
    // The generator's output for silence is its bias alone; starting the tracker there keeps a
    // freshly prepared channel from clicking.
    if (! config.coloron)
        return 0.0;

    const double s4 = seats[3];
    const double restDrive = law::harmonicDrive (harmonics.current) * 0.13 * (1.0 + 0.15 * s4);
    const double c = -(0.1 + 0.02 * s4) * config.rail;
    return negativeCeiling * std::tanh (c * negativeCeilingInverse) / restDrive;
}

//==============================================================================
double ExciterChannel::generate (double band, double amount) noexcept
{
    const double h = config.rail;
    const double s4 = seats[3];

    if (amount != driveAmount)   // the harmonics control rests most of the time
    {
        driveAmount = amount;
        driveGain = law::harmonicDrive (amount) * 0.13 * (1.0 + 0.15 * s4);
    }

    const double a = std::abs (band * driveGain);
    generatorEnvelope += (a - generatorEnvelope) * (a > generatorEnvelope ? generatorAttack : generatorRelease);

    // The drive walks down as the sideband's envelope rises, so sustained material clips less.
    const double r = generatorEnvelope * railInverse;
    const double walk = 1.0 - (0.6 + 0.07 * s4) * r / (r + 1.0);

    const double c = walk * driveGain * band - (0.1 + 0.02 * s4) * h;
    const double shaped = c >= 0.0 ? h * fastTanh (c * railInverse)
                                   : negativeCeiling * fastTanh (c * negativeCeilingInverse);

    stress = std::max (std::min (std::abs (c) * railInverse, 3.0), stressDecay * stress);

    // Level-neutral: the drive is divided out again.
    return shaped / (walk * driveGain);
}

double ExciterChannel::girthBand (double x, double amount) noexcept
{
    const double band = lowPass.process (x);
    const double level = std::abs (band);

    if (level > girthEnvelope)
        girthEnvelope = level;
    else
        girthEnvelope += (level - girthEnvelope) * girthReleaseCoeff;

    // Below the knee there is no reduction, and no logarithm to take.
    if (girthEnvelope > kneeStartLevel)
    {
        double over = fastDecibels (girthEnvelope) - thresholdDb;

        if (over <= 3.0)
            over = (over + 3.0) * (over + 3.0) / 12.0;   // 6 dB soft knee

        gainReduction = std::max (over, 0.0) * 0.95;
    }

    // 15 dB of make-up less the reduction, then a soft clip at 4.5 times the threshold.
    static const double fullMakeup = gainOf (makeupDb);
    const double makeup = gainReduction > 0.0 ? fastGainOf (makeupDb - gainReduction) : fullMakeup;
    return amount * clipCeiling * fastTanh (makeup * band / clipCeiling);
}

double ExciterChannel::processSample (double x) noexcept
{
    if (--retuneCountdown <= 0)
        retune (false);

    const double d = drive.step();

    if (d != levelDrive)   // the drive rests most of the time: keep the division out of the loop
    {
        levelDrive = d;
        internalLevel = 2.0 * d * (1.0 + 0.05 * seats[0]);
        internalLevelInverse = 1.0 / internalLevel;
    }

    const double o = sidebandLevel.step();
    const double u = harmonics.step();

    const double scaled = x * internalLevel;
    double v = scaled;

    if (o > 0.0)
    {
        double band = highPass.process (scaled);

        if (config.coloron)
            band = generate (band, u);
        else
            stress *= stressDecay;   // the Bloom lamp goes dark while the generator is out

        tracker += (band - tracker) * trackerCoeff;
        const double side = (band - tracker) * o;
        sideEnergy += (side * side - sideEnergy) * energyCoeff;
        v += side;
    }
    else
    {
        sideEnergy += (0.0 - sideEnergy) * energyCoeff;
        stress *= stressDecay;
    }

    inputEnergy += (scaled * scaled - inputEnergy) * energyCoeff;

    const double g = girthAmount.step();
    gainReduction = 0.0;

    if (g > 0.0)
        v += girthBand (scaled, g);

    return v * internalLevelInverse;
}

void ExciterChannel::processBlock (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        samples[i] = (float) processSample (samples[i]);
}
} // namespace jx::qf
