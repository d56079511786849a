#pragma once

#include "shell/dsp/DspUtil.h"

#include <algorithm>
#include <cmath>
#include <numbers>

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
    // Beyond this the control is so far past full conduction that only its finiteness matters.
    static constexpr double largestGainExponent = 300.0;

    double targetControl (double y) const noexcept;
    double filter (double y) noexcept;
    double overOf (double magnitude) const noexcept;
    double controlForOver (double over) const noexcept;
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

    return controlForOver (overOf (magnitude));
}

// The dB law's reduction in dB, before the ratio.
inline double FetDetector::overOf (double magnitude) const noexcept
{
    // 20 log10 from the natural log: log10 is that with more steps in the feedback chain.
    const double level = (20.0 / std::numbers::ln10) * std::log (magnitude) - levelOffsetDb - thresholdDb;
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

inline double FetDetector::controlForOver (double over) const noexcept
{
    // 10^((ratio - 1) over / 20) as e^(over × a constant), cheaper than pow. This runs inside the
    // cell's feedback loop, where every division waits for the last: the constants' divisions
    // depend on settings alone and run alongside.
    const double naturalPerDb = (ratio - 1.0) * (std::numbers::ln10 / 20.0);
    const double g = std::exp (std::min (over * naturalPerDb, largestGainExponent * std::numbers::ln10));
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

    // Both dB laws past their quiet level: both logarithms, then both exponentials, so that
    // each pair of library calls overlaps.
    const double magnitudeA = std::max (std::abs (ya), 1.0e-12);
    const double magnitudeB = std::max (std::abs (yb), 1.0e-12);
    if (a.dbMode && b.dbMode && ! (magnitudeA < a.quietLevel) && ! (magnitudeB < b.quietLevel))
    {
        const double overA = a.overOf (magnitudeA);
        const double overB = b.overOf (magnitudeB);
        const double targetA = a.controlForOver (overA);
        const double targetB = b.controlForOver (overB);
        a.settle (targetA);
        b.settle (targetB);
        return;
    }

    const double targetA = a.targetControl (ya);
    const double targetB = b.targetControl (yb);
    a.settle (targetA);
    b.settle (targetB);
}
} // namespace jx::fet
