#pragma once

#include "shell/dsp/LinearRamp.h"

#include <array>

namespace jx::strip
{
/**
    The strip's output soft clipper: unity below the knee, a parabolic knee of width k = 1 - 0.98
    x shape either side of the ceiling, flat at the ceiling beyond it, with first-order
    antiderivative anti-aliasing. "Tube" biases the curve by 0.33 k for even harmonics (the bias's
    offset taken back out). Meters: average (400 ms) and peak reduction in dB.
*/
class ClipGuard
{
public:
    /** Rate, meters and history cleared, shape 0.25, ceiling -0.3 dB, no tube. */
    void prepare (double sampleRate) noexcept;

    /** Shape 0..1 (not a number: 0.25). */
    void setShape (double shape) noexcept;

    /** A block's ceiling (dB, clamped to -24..0) and tube switch. */
    void configure (double ceilingDb, bool tube) noexcept;

    /** Forgets the previous inputs and the meters (when the clip is switched on again). */
    void clearHistory() noexcept;

    /** In place, through the in/out ramp (per sample: ramp x clipped + (1 - ramp) x input); right
        may be null. */
    void process (float* left, float* right, int numSamples, LinearRamp& inOut) noexcept;

    /** One sample of channel ch with the in/out value m. */
    double processSample (double input, int ch, double m) noexcept;

    double averageReductionDb() const noexcept { return average; }
    double peakReductionDb() const noexcept { return peak; }

    /** After the meters are published: the peak starts again from the average. */
    void restartPeak() noexcept { peak = average; }

    double kneeWidth() const noexcept { return k; }

    /** The static curve f and its residual antiderivative F(x) = integral from 0 to |x| of f,
        less x^2 / 2, for knee width k. */
    static double curve (double x, double k) noexcept;
    static double residualIntegral (double x, double k) noexcept;

private:
    void updateBias() noexcept;

    std::array<double, 2> previous {};
    double sampleRate = 48000.0;
    double shape = 0.25;
    double k = 0.755;
    double ceiling = 1.0, inverseCeiling = 1.0;
    double bias = 0.0, biasCurve = 0.0, biasOffset = 0.0;   // bias, f(bias), f(bias) - bias
    double meterCoefficient = 0.0;
    double average = 0.0, peak = 0.0;
    bool tube = false;
};
} // namespace jx::strip
