#pragma once

#include "shell/dsp/DoublePair.h"
#include "shell/dsp/DspUtil.h"
#include "shell/dsp/FastMath.h"

#include <algorithm>
#include <cmath>

namespace jx::fet
{
/** Side-chain detector of a FET circuit, fed from the gain cell's output. Its control voltage
    closes the cell for the next sample. */
struct FetDetector
{
    double rate = 96000.0;
    double highPassHz = 0.0;
    bool emphasisOn = false;
    double gain = 1.0;              // FET law: level gain
    double offset = 0.3;            // FET law: threshold offset, volts
    bool dbMode = false;            // dB law (models 1 and 2)
    double thresholdDb = -24.0;
    double ratio = 4.0;
    double kneeDb = 3.0;
    double seriesR = 27000.0;
    double twoK = 0.00066;
    double controlPerGain = 1.0 / (27000.0 * 0.00066);   // 1 / (seriesR twoK), formed with them
    double pinchGap = 0.05;
    double levelOffsetDb = 0.0;
    double attackCoef = 0.0;
    double releaseCoef = 0.0;
    bool autoRelease = false;
    double maxControl = 0.8;        // FET law: largest control voltage
    double listen = 0.0;            // filtered side-chain signal of the last sample
    double highPassCoef = 0.0;
    double emphasisCoef = 0.0;      // 3183 Hz
    double fastReleaseCoef = 0.0;   // 30 ms
    double trackRiseCoef = 0.0;     // 0.5 s
    double trackFallCoef = 0.0;     // 2.5 s
    double quietLevel = 0.0;        // dB law: |y| below this is surely under the knee (0: unknown)
    double control = 0.0;           // the control voltage
    double track = 0.0;             // slow tracker of control (auto release)
    double highPassState = 0.0;
    double emphasisState = 0.0;

    void prepare (double sampleRate) noexcept;
    void reset() noexcept;     // leaves listen alone
    double process (double y) noexcept;   // defined below: inlined into the circuit

    /** process() on two detectors at once, the same bit for bit as two calls. */
    static void processPair (FetDetector& a, FetDetector& b, double ya, double yb) noexcept;

    /** Finds quietLevel for the dB law's threshold, offset and knee as they are now; call after
        setting them. */
    void updateQuietLevel() noexcept;

private:
    // Beyond this the control is so far past full conduction that only its finiteness matters
    // (kept inside the exponential's held range, 2^960).
    static constexpr double largestGainExponent = 280.0;
    static constexpr double dbPerOctave = 6.020599913279624;          // 20 log10 (2)
    static constexpr double octavesPerDb = 0.16609640474436813;       // log2 (10) / 20
    static constexpr double octavesPerDecade = 3.321928094887362;     // log2 (10)

    double targetControl (double y) const noexcept;
    double filter (double y) noexcept;
    double levelOf (double octaves) const noexcept;
    double overOf (double level) const noexcept;
    double exponentOf (double over) const noexcept;
    double controlForGain (double g) const noexcept;
    void settle (double target) noexcept;
};

inline double FetDetector::targetControl (double y) const noexcept
{
    if (! dbMode)
        return std::min (std::max (std::abs (y * gain) - offset, 0.0), maxControl);

    // Well under the knee the law asks for no reduction at all: 10^0 exactly, so the target is
    // what the full form gives, without its logarithm and power.
    const double magnitude = std::max (std::abs (y), 1.0e-12);
    if (magnitude < quietLevel)
        return 0.0 * controlPerGain + pinchGap;

    const double octaves = fastLog2ShortChain (OneLane { magnitude })[0];
    return controlForGain (fastExp2ShortChain (OneLane { exponentOf (overOf (levelOf (octaves))) })[0]);
}

// The detected level in dB against the threshold, from log2 of the magnitude.
inline double FetDetector::levelOf (double octaves) const noexcept
{
    return dbPerOctave * octaves - levelOffsetDb - thresholdDb;
}

// The dB law's reduction in dB, before the ratio.
inline double FetDetector::overOf (double level) const noexcept
{
    const double w = kneeDb;
    double over = 0.0;
    if (w <= 0.0)
        over = std::max (level, 0.0);
    else if (level <= -w / 2.0)
        over = 0.0;
    else if (level >= w / 2.0)
        over = level;
    else
        over = (level + w / 2.0) * (level + w / 2.0) * (1.0 / (2.0 * w));   // the division stays off the chain
    return over;
}

// 10^((ratio - 1) over / 20) is 2^exponentOf (over): a power of two is cheaper than pow. This
// runs inside the cell's feedback loop, where every division waits for the last: the
// constants' divisions depend on settings alone and run alongside.
inline double FetDetector::exponentOf (double over) const noexcept
{
    return std::min (over * ((ratio - 1.0) * octavesPerDb), largestGainExponent * octavesPerDecade);
}

inline double FetDetector::controlForGain (double g) const noexcept
{
    return (g - 1.0) * controlPerGain + pinchGap;
}

inline double FetDetector::filter (double y) noexcept
{
    if (highPassCoef > 0.0)
    {
        highPassState = flushDenormal (highPassState + (y - highPassState) * highPassCoef);
        y -= highPassState;
    }
    if (emphasisOn)
    {
        emphasisState = flushDenormal (emphasisState + (y - emphasisState) * emphasisCoef);
        y = 2.0 * y - emphasisState;
    }
    listen = y;
    return y;
}

inline void FetDetector::settle (double target) noexcept
{
    const double previous = control;
    double coef = attackCoef;
    if (! (target > previous))
        coef = autoRelease && previous > 1.05 * track ? fastReleaseCoef : releaseCoef;
    control = flushDenormal (previous + (target - previous) * coef);

    if (autoRelease)
        track = flushDenormal (track + (control - track) * (control > track ? trackRiseCoef : trackFallCoef));
    else
        track = 0.0;
}

inline double FetDetector::process (double y) noexcept
{
    settle (targetControl (filter (y)));
    return control;
}

inline void FetDetector::processPair (FetDetector& a, FetDetector& b, double ya, double yb) noexcept
{
    ya = a.filter (ya);
    yb = b.filter (yb);

    // Both dB laws past their quiet level: both logarithms in one step, then both exponentials,
    // each lane the same bits as the one-detector path.
    const double magnitudeA = std::max (std::abs (ya), 1.0e-12);
    const double magnitudeB = std::max (std::abs (yb), 1.0e-12);
    if (a.dbMode && b.dbMode && ! (magnitudeA < a.quietLevel) && ! (magnitudeB < b.quietLevel))
    {
        const DoublePair octaves = fastLog2ShortChain (pairOf (magnitudeA, magnitudeB));
        const double overA = a.overOf (a.levelOf (octaves[0]));
        const double overB = b.overOf (b.levelOf (octaves[1]));
        const DoublePair g = fastExp2ShortChain (pairOf (a.exponentOf (overA), b.exponentOf (overB)));
        a.settle (a.controlForGain (g[0]));
        b.settle (b.controlForGain (g[1]));
        return;
    }

    const double targetA = a.targetControl (ya);
    const double targetB = b.targetControl (yb);
    a.settle (targetA);
    b.settle (targetB);
}
} // namespace jx::fet
