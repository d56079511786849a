/*
 * Turns a stereo sample into spring reverb, one sample per call. The input is band-limited, softly
 * saturated and mixed into three feeds, one for each spring; the springs' delayed signals pass
 * through dispersion chains, are written back into their loops and are spread to stereo by a
 * mid/side stage. Settings become targets for per-sample smoothers, while the delay times and
 * filter limits go to the springs directly. Preparation must come first: until then processing
 * returns silence and settings are merely stored. The baseline and AVX2 paths share one templated
 * sample routine and the same state.
 */
#include "SpringTank.h"

#include "DispersionLanes.h"

#include "shell/dsp/DoublePair.h"
#include "shell/dsp/ExpArithmetic.h"

#include <algorithm>
#include <numbers>

namespace jx::echo
{
namespace
{
// Delay times in seconds at size 0.5, one per spring; being unequal, they keep the three loops
// from repeating in step.
constexpr double delay1Seconds[] { 0.046, 0.051, 0.0556 };
// At a chirp setting of 4200 Hz these give about 3900, 4200 and 4450 Hz.
constexpr double chirpMultiplier[] { 0.9285714, 1.0, 1.0595238 };

double coefficientFor (double hz, double rate) noexcept
{
    // One-pole smoothing coefficient: 40 Hz at a rate of 48000 gives about 0.0052. The clamp keeps
    // the result above 0 and below 1, so a filter using it cannot overshoot.
    return 1.0 - std::exp (-2.0 * std::numbers::pi * std::clamp (hz, 0.01, 0.45 * rate) / rate);
}

float held (float value, float low, float high, float fallback) noexcept
{
    // The finite test comes first because std::clamp would let a NaN through.
    return std::isfinite (value) ? std::clamp (value, low, high) : fallback;
}

// log cosh, safe for large arguments.
double logCosh (double u) noexcept
{
    // Rewrites cosh as e^a (1 + e^-2a) / 2, so the exponent is never positive and cannot overflow.
    // At u = 0 the two ln 2 terms cancel to 0.
    const double a = std::abs (u);
    return a + std::log1p (std::exp (-2.0 * a)) - std::numbers::ln2;
}

// The input stage's soft saturation, antiderivative-antialiased between two samples. The log
// cosh of the previous sample is kept, so each sample takes one.
double saturate (double h, double previous, double g, double& previousLog, double& previousDrive) noexcept
{
    // As the drive goes to 0, tanh(g x) / g tends to x, so the midpoint of the two samples is the
    // limit. The marker -1 forces a fresh log cosh once the drive returns.
    if (g <= 1.0e-4)
    {
        previousDrive = -1.0;
        return 0.5 * (h + previous);
    }

    // The kept log cosh belongs to the drive it was taken at. While the drive is moving it has to
    // be taken again for the previous sample, or the difference below would mix two curves.
    if (previousDrive < g || g < previousDrive)
        previousLog = logCosh (g * previous);

    const double log = logCosh (g * h);
    const double before = previousLog;
    previousLog = log;
    previousDrive = g;

    // For nearly equal samples the quotient approaches 0 / 0, so the curve is evaluated at their
    // midpoint instead. Otherwise, h = 1 after 0 at a drive of 1 gives log cosh 1, about 0.434.
    if (std::abs (h - previous) < 1.0e-7)
        return std::tanh (g * 0.5 * (h + previous)) / g;

    return (log - before) / (g * g * (h - previous));
}

// log cosh of both lanes at once.
[[gnu::always_inline]] inline DoublePair logCoshPair (DoublePair u) noexcept
{
    const DoublePair a = pairAbs (u);
    return a + log1pOfUnit (expNonPositive<DoublePair, PairMask> (-2.0 * a)) - std::numbers::ln2;
}

// saturate for both channels, their log cosh taken together.
[[gnu::always_inline]] inline DoublePair saturatePair (DoublePair h, DoublePair previous, double g, DoublePair& previousLog, DoublePair& previousDrive) noexcept
{
    if (g <= 1.0e-4)
    {
        previousDrive = splat (-1.0);
        return 0.5 * (h + previous);
    }

    // A mismatch in either channel refreshes both, which costs nothing extra as the pair is
    // computed together.
    if (previousDrive[0] < g || g < previousDrive[0] || previousDrive[1] < g || g < previousDrive[1])
        previousLog = logCoshPair (g * previous);

    const DoublePair log = logCoshPair (g * h);
    const DoublePair before = previousLog;
    previousLog = log;
    previousDrive = splat (g);

    // Divides in both lanes even where the step is zero; the loop then replaces such a lane,
    // testing the samples and not the quotient, so a NaN does not get out.
    DoublePair v = (log - before) / (g * g * (h - previous));
    for (int i = 0; i < 2; ++i)
        if (std::abs (h[i] - previous[i]) < 1.0e-7)
            v[i] = std::tanh (g * 0.5 * (h[i] + previous[i])) / g;
    return v;
}
} // namespace

void SpringTank::prepare (double sampleRate, std::uint32_t tankSeed)
{
    // The rate is settled first, since every coefficient and spring below is derived from it.
    rate = std::isfinite (sampleRate) ? std::clamp (sampleRate, 8000.0, 384000.0) : 48000.0;
    seed = tankSeed != 0 ? tankSeed : defaultSeed;

    for (int i = 0; i < Spring::count; ++i)
        springs[(size_t) i].prepare (rate, i, seed);

    // In the order of the header's smoother enum, so a new entry there needs a time here: drive
    // takes 0.02, width 0.03.
    constexpr double times[] { 0.08, 0.08, 0.04, 0.02, 0.03, 0.08, 0.03, 0.08 };
    for (size_t i = 0; i < smoothers.size(); ++i)
        smoothers[i].setTime (times[i], rate);

    c40 = coefficientFor (40.0, rate);
    cInput = coefficientFor (std::min (0.4 * rate, 17000.0), rate);
    cDc = coefficientFor (18.0, rate);
    cEnergy = coefficientFor (8.0, rate);

    // Set before reset, which returns at once on an unprepared tank.
    prepared = true;
    configure (true);
    reset();
}

void SpringTank::setSettings (const SpringTankSettings& s) noexcept
{
    const SpringTankSettings defaults;
    current.decaySeconds = held (s.decaySeconds, 0.25f, 6.0f, defaults.decaySeconds);
    current.size = held (s.size, 0.0f, 1.0f, defaults.size);
    current.dampingHz = held (s.dampingHz, 700.0f, 18000.0f, defaults.dampingHz);
    current.chirpHz = held (s.chirpHz, 500.0f, 9000.0f, defaults.chirpHz);
    current.dispersion = held (s.dispersion, 0.0f, 1.0f, defaults.dispersion);
    current.coupling = held (s.coupling, 0.0f, 1.0f, defaults.coupling);
    current.drive = held (s.drive, 0.0f, 12.0f, defaults.drive);
    current.modulation = held (s.modulation, 0.0f, 1.0f, defaults.modulation);
    current.width = held (s.width, 0.0f, 1.5f, defaults.width);

    // Before preparation the rate is not final, so the values wait in `current` until prepare
    // applies them.
    if (prepared)
        configure (false);
}

void SpringTank::configure (bool snap) noexcept
{
    const auto& s = current;
    // The springs are handed the same two dispersion products further down; change the factors in
    // both places together.
    smoothers[dispersionAB].target = 0.6 * s.dispersion;
    smoothers[dispersionC].target = -0.543 * s.dispersion;
    smoothers[damping].target = coefficientFor (s.dampingHz, rate);
    smoothers[drive].target = s.drive;
    smoothers[coupling].target = 0.09 * s.coupling;
    // A depth in samples: at 48000 and full modulation 19.2, at the default of 0.25 it is 4.8.
    smoothers[depth].target = rate * 0.0004 * s.modulation;
    smoothers[width].target = s.width;
    smoothers[crossCoupling].target = 0.1 * s.modulation + 0.05;

    // Size 0.5 leaves the delays alone; 0 scales them by about 0.77 and 1 by about 1.30.
    const double scale = std::exp2 ((s.size - 0.5) * 0.75);

    for (int i = 0; i < Spring::count; ++i)
    {
        const double d1 = scale * delay1Seconds[i];
        springs[(size_t) i].configure (d1, 0.55 * d1, s.decaySeconds, 0.6 * s.dispersion, -0.543 * s.dispersion,
                                       std::clamp ((double) s.chirpHz * chirpMultiplier[i], 100.0, 0.42 * rate),
                                       s.dampingHz, snap);
    }

    if (snap)
        for (auto& smoother : smoothers)
            smoother.snap();
}

void SpringTank::reset() noexcept
{
    if (! prepared)
        return;

    for (auto& spring : springs)
        spring.reset();

    lowL = lowR = highL = highR = lastL = lastR = dcL = dcR = energyState = 0.0;
    logL = logR = 0.0;
    // No drive in 0..12 equals -1, so the next sample takes its log cosh afresh.
    driveL = driveR = -1.0;

    // Jumps to the current targets, so no ramp from before the reset is heard after it.
    for (auto& smoother : smoothers)
        smoother.snap();

    outputEnergy = 0.0;
    faultCount = 0;
}

template <bool lanes>
inline StereoSample SpringTank::run (double xL, double xR) noexcept
{
    // Each bad channel becomes zero by itself while a good one passes; the pair counts as one
    // fault. This must precede the filters, whose state would keep a NaN.
    if (! std::isfinite (xL) || ! std::isfinite (xR))
    {
        ++faultCount;
        xL = std::isfinite (xL) ? xL : 0.0;
        xR = std::isfinite (xR) ? xR : 0.0;
    }

    xL = std::clamp (xL, -16.0, 16.0);
    xR = std::clamp (xR, -16.0, 16.0);

    const double g = std::clamp (smoothers[drive].step(), 0.0, 12.0);

    // A low-pass followed by subtracting its own 40 Hz low-pass leaves a band; the second filter
    // reads the value the first has just produced.
    lowL += (xL - lowL) * cInput;
    highL += (lowL - highL) * c40;
    const double hL = lowL - highL;
    lowR += (xR - lowR) * cInput;
    highR += (lowR - highR) * c40;
    const double hR = lowR - highR;

    // The input saturation divides a difference of log cosh values by the step between two
    // samples, which magnifies any rounding by 1 / (drive^2 step). From a drive of 0.5 on, our own
    // log cosh (both channels at once) stays within 1e-7 of the library's even for the smallest
    // step the division takes; below it the library's is kept.
    double vL, vR;
    if (lanes && g >= 0.5)
    {
        // Both branches keep their history in the same members, so the drive can cross 0.5 in
        // either direction without losing the previous log cosh.
        DoublePair logs { logL, logR }, drives { driveL, driveR };
        const DoublePair v = saturatePair (DoublePair { hL, hR }, DoublePair { lastL, lastR }, g, logs, drives);
        vL = v[0];
        vR = v[1];
        logL = logs[0];
        logR = logs[1];
        driveL = drives[0];
        driveR = drives[1];
    }
    else
    {
        vL = saturate (hL, lastL, g, logL, driveL);
        vR = saturate (hR, lastR, g, logR, driveR);
    }
    lastL = hL;
    lastR = hR;

    // Every smoother steps exactly once per sample, drive above and width below included; skipping
    // one on some path would stretch its ramp.
    const double dispersion = smoothers[dispersionAB].step();
    const double dispersionLow = smoothers[dispersionC].step();
    const double dampingK = smoothers[damping].step();
    const double modulationDepth = smoothers[depth].step();
    const double cross = smoothers[crossCoupling].step();
    const double couplingAmount = smoothers[coupling].step();

    // The outer springs lean left and right, the middle one takes both equally. A left-only signal
    // of 1 feeds them 0.396, 0.275 and 0.154.
    const double in[] { 0.55 * (0.72 * vL + 0.28 * vR), 0.55 * (0.5 * vL + 0.5 * vR), 0.55 * (0.72 * vR + 0.28 * vL) };
    auto& [s0, s1, s2] = springs;

    // All taps are read before any spring is written, so the three chains can be run side by side
    // in one bank call.
    double taps[Spring::count];
    for (int i = 0; i < Spring::count; ++i)
    {
        auto& spring = springs[(size_t) i];
#if JX_ECHO_LANES
        if constexpr (lanes)
            taps[i] = spring.readTapsInLanes (modulationDepth);
        else
#endif
            taps[i] = spring.readTaps (modulationDepth);
    }
    if constexpr (lanes)
        dispersionBankInLanes ({ &s0.ringB, &s1.ringB, &s2.ringB }, taps, dispersion);
    else
        dispersionBank ({ &s0.ringB, &s1.ringB, &s2.ringB }, taps, dispersion);

    SpringOutputs next[Spring::count];
    for (int i = 0; i < Spring::count; ++i)
        next[i] = springs[(size_t) i].step (taps[i], in[i], dampingK, cross, couplingAmount, c40);

    // The two outputs of each spring are regrouped by kind: the first set runs through the A
    // chains and the second through the C chains, with their own coefficients.
    double first[] { next[0].first, next[1].first, next[2].first };
    double second[] { next[0].second, next[1].second, next[2].second };
    if constexpr (lanes)
        dispersionBankPairInLanes ({ &s0.ringA, &s1.ringA, &s2.ringA }, first, dispersion, { &s0.ringC, &s1.ringC, &s2.ringC },
                                   second, dispersionLow);
    else
        dispersionBankPair ({ &s0.ringA, &s1.ringA, &s2.ringA }, first, dispersion, { &s0.ringC, &s1.ringC, &s2.ringC }, second,
                            dispersionLow);

    double p[Spring::count];
    for (int i = 0; i < Spring::count; ++i)
    {
        auto& spring = springs[(size_t) i];
        p[i] = spring.output (couplingAmount);

        // The write closes the loop with the dispersed values. If it reports failure, that spring
        // is muted for this sample and counted, and the other two still sound.
        if (! spring.write ({ first[i], second[i] }, p[i]))
        {
            p[i] = 0.0;
            ++faultCount;
        }
    }

    const double w = smoothers[width].step();
    // The middle spring appears in mid alone. With outputs 1, 0, 0 and width 0.7, side is 0.35 and
    // mid 0.333, giving 0.683 left and -0.017 right before DC removal; width 0 gives mono.
    const double side = (p[0] - p[2]) * 0.5 * w;
    const double mid = (p[0] + p[1] + p[2]) / 3.0;

    dcL += (mid + side - dcL) * cDc;
    dcR += (mid - side - dcR) * cDc;
    double yL = mid + side - dcL;
    double yR = mid - side - dcR;

    // The DC trackers are cleared too, as a non-finite value in them would spoil every later
    // sample.
    if (! std::isfinite (yL) || ! std::isfinite (yR))
    {
        yL = yR = dcL = dcR = 0.0;
        ++faultCount;
    }

    yL = std::clamp (yL, -64.0, 64.0);
    yR = std::clamp (yR, -64.0, 64.0);

    // Mean square of both channels, smoothed after the clamp so that the state stays finite; the
    // root is taken for the reported level.
    energyState += ((yL * yL + yR * yR) * 0.5 - energyState) * cEnergy;
    outputEnergy = std::sqrt (std::max (0.0, energyState));
    return { yL, yR };
}

StereoSample SpringTank::process (double xL, double xR) noexcept
{
    if (! prepared)
        return {};

#if JX_ECHO_LANES
    if (springPath == SpringPath::avx2)
        return runInLanes (xL, xR);
#endif
    return run<false> (xL, xR);
}

#if JX_ECHO_LANES
// Built for AVX2 with fused multiply-add as a whole: besides the chains, the compiler may fuse a
// multiply and an add anywhere in the sample, which only changes rounding.
JX_ECHO_LANES_TARGET StereoSample SpringTank::runInLanes (double xL, double xR) noexcept
{
    // `run` is forced inline, so its body is built for this function's instruction set and not for
    // the baseline.
    return run<true> (xL, xR);
}
#endif
} // namespace jx::echo
