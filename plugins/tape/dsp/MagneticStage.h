#pragma once

#include "LangevinTables.h"
#include "TapeStock.h"

#include "shell/dsp/SimdPath.h"

#include <algorithm>
#include <array>

namespace jx::tape
{
/** Oversampling factor of the record loop: HQ 16 up to 50 kHz, halved per octave above; Eco half. */
[[nodiscard]] int oversamplingFactor (double hostRate, bool highQuality) noexcept;

/** The bias frequency: a whole multiple of the host rate near 90 kHz that the oversampled grid
    still resolves. */
[[nodiscard]] double biasFrequency (double hostRate, double oversampledRate) noexcept;

/** Solver sub-steps per oversampled sample, so that every bias cycle gets at least eight. */
[[nodiscard]] int subStepsPerSample (double oversampledRate, double biasHz) noexcept;

/** The largest bias block (sub-steps per host sample) the stage is ever asked for. */
inline constexpr int maxBiasBlock = 48;

/**
    One channel of the record loop: a polyphase interpolator lifts the host signal to the solver
    grid, the bias is added, a Jiles-Atherton hysteresis model (RK4 per sub-step) gives the
    magnetisation, which is low-passed at the sub-step rate and kept once per host sample, less DC.
    All filter sets for the five factors are designed up front, so a quality change needs no
    redesign. The left and right stages of a machine run side by side through processPair.
*/
class MagneticStage
{
public:
    static constexpr int taps = 16;
    static constexpr int sections = 7;
    static constexpr int factorCount = 5;   // 1, 2, 4, 8, 16

    /** Designs every factor's kernels and filters for the host rate, then clears. */
    void design (double hostRate);
    void clear() noexcept;

    /** One host sample through the stage; bias holds G x J values. */
    double process (double x, const double* bias, int factor, int subSteps, const TapeStock& stock, double drive,
                    double asymmetry) noexcept;

    /** Two stages (left, right) fed the same bias, interleaved so their solver chains overlap. */
    static void processPair (MagneticStage& left, MagneticStage& right, double& xl, double& xr, const double* bias,
                             int factor, int subSteps, const TapeStock& stock, double drive, double asymmetryLeft,
                             double asymmetryRight) noexcept;

    /** The instruction set processPair runs on (the widest available after design); a path the
        processor lacks falls back to the baseline. Both give the same samples. */
    void setSimdPath (SimdPath path) noexcept;
    SimdPath getSimdPath() const noexcept { return simdPath; }

    /** The hysteresis slope dM/dH for a field, a magnetisation and a direction (+1 / -1). */
    static double jilesAthertonSlope (double h, double m, double direction, const TapeStock& stock) noexcept;

    /** One RK4 step of the magnetisation to a new field (held to +-3). */
    void rk4Step (double targetField, const TapeStock& stock) noexcept;

    double magnetisation() const noexcept { return m; }
    double field() const noexcept { return h; }
    double lastOutput() const noexcept { return y; }
    void settleDc() noexcept { dc = y; }
    int subStepsFor (int factor) const noexcept { return sets[(size_t) factorIndex (factor)].subSteps; }

    /** Low-frequency group delay of the stage's linear path (interpolator and filters) in host
        samples, measured from its impulse response at design. */
    double linearDelay() const noexcept { return measuredDelay; }

    static int factorIndex (int factor) noexcept
    {
        return factor >= 16 ? 4 : factor >= 8 ? 3 : factor >= 4 ? 2 : factor >= 2 ? 1 : 0;
    }

private:
    struct Biquad
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };

    struct FactorSet
    {
        std::array<std::array<double, taps>, 16> kernel {};
        std::array<Biquad, sections> filter {};
        int subSteps = 1;
    };

    double filterMagnetisation (const FactorSet& set, double input) noexcept;
    static void pairOn (MagneticStage& left, MagneticStage& right, double& xl, double& xr, const double* bias,
                        int factor, int subSteps, const TapeStock& stock, double drive, double asymmetryLeft,
                        double asymmetryRight) noexcept;
    static void pairAvx2 (MagneticStage& left, MagneticStage& right, double& xl, double& xr, const double* bias,
                          int factor, int subSteps, const TapeStock& stock, double drive, double asymmetryLeft,
                          double asymmetryRight) noexcept;
    double measureLinearDelay (int factor);

    double hostRate = 48000.0;
    double m = 0.0, h = 0.0, y = 0.0, previous = 0.0;
    std::array<double, taps> history {};
    std::array<FactorSet, factorCount> sets {};
    std::array<std::array<double, 2>, sections> state {};
    double dc = 0.0, dcCoefficient = 0.0;
    double measuredDelay = 0.0;
    SimdPath simdPath = SimdPath::baseline;
};
} // namespace jx::tape
