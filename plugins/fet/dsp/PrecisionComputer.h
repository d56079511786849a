#pragma once

namespace jx::fet
{
/** Feed-forward dB-domain gain computer of the "Precision" model. */
struct PrecisionComputer
{
    double rate = 96000.0;
    double thresholdDb = -24.0;
    double ratio = 4.0;
    double kneeDb = 6.0;
    double attackCoef = 0.0;     // while the level rises
    double releaseCoef = 0.0;    // while the level falls
    double levelDb = -120.0;     // detector level memory
    double reductionDb = 0.0;    // last gain reduction, 0 or negative

    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    /** Gain reduction in dB (0 or negative) for a detector level in dB. */
    [[nodiscard]] double precisionCurveDb (double level) const noexcept;

    /** Moves the level memory so that the computer starts at this reduction (dB, 0 or more). */
    void seedPrecisionGain (double reduction) noexcept;

    /** One sample; x is in circuit units (2 per full scale at calibration 1). */
    double process (double x) noexcept;
};
} // namespace jx::fet
