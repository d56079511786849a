#pragma once

#include "shell/dsp/IronCore.h"
#include "shell/dsp/SimdPath.h"

#include <array>
#include <cstdint>

namespace jx::mu
{
/** One position of the sidechain's timing network: C1 with its discharge resistor, and the
    resistors to the 8 uF and 20 uF reservoirs (0 = not connected). */
struct MuTimeConstant
{
    double c1, r1, r2, r3;
};

/** Positions 1..6; 5 and 6 add the reservoirs that hold C1 up after long loud passages. */
inline constexpr std::array<MuTimeConstant, 6> timeConstantTable { {
    { 2.0e-6, 51900.0, 0.0, 0.0 },
    { 2.0e-6, 149900.0, 0.0, 0.0 },
    { 4.0e-6, 220000.0, 0.0, 0.0 },
    { 8.0e-6, 220000.0, 0.0, 0.0 },
    { 4.0e-6, 220000.0, 100000.0, 0.0 },
    { 2.0e-6, 220000.0, 100000.0, 100000.0 },
} };

/**
    The feedback sidechain of a variable-mu stage: rectifies the stage's output through a soft
    dead zone and a soft diode into an RC timing network; the voltage on C1 is taken off the grid
    bias. Plain data: the stage copies it by value.
*/
struct MuSidechain
{
    double inputScale = 0.5;
    double thresholdBase = 0.1;
    double hpfHz = 0.0;
    double sidechainGain = 8.5;
    double supplyTrim = 1.0;
    std::int32_t timeConstantPosition = 3;
    double c1 = 4.0e-6;
    double r1 = 220000.0;
    double r2 = 0.0;
    double r3 = 0.0;
    double sidechainRate = 48000.0;
    double sidechainDt = 1.0 / 48000.0;
    double hpfCoefficient = 0.0;
    double c1Volts = 0.0;
    double c2Volts = 0.0;
    double c3Volts = 0.0;
    double hpfState = 0.0;

    /** The timing network's implicit step as weights, formed from c1, r1, r2, r3 and the rate
        (kept with them, so the step notices a change and forms them again): no division per
        sample on the feedback loop. */
    struct Weights
    {
        std::array<double, 6> formedFrom {};   // c1, r1, r2, r3, sidechainRate, sidechainDt
        double current = 0.0, fromC2 = 0.0, fromC3 = 0.0, keepC1 = 0.0;
        double c2Fill = 0.0, c2Keep = 1.0, c3Fill = 0.0, c3Keep = 1.0;
    };
    Weights weights;

    /** Position clamped to 1..6, with its capacitor and resistors. */
    void loadTimeConstant (int position) noexcept;

    /** Forms the weights again if the network or the rate has changed since. */
    void refreshWeights() noexcept;
};

/**
    One channel of a feedback variable-mu compressor: a push-pull pair of remote-cutoff triodes
    with a common cathode, a plate load, an output transformer core and its own sidechain.
    Louder output drives the grids more negative, where the transconductance, and so the gain,
    is lower.

    Plain data: no heap memory and no pointers, so a copy by value carries the complete state
    (the processor clones the audible stages into a new settings slot this way). Hosts write the
    settings fields between samples and read smallSignalGain, controlVolts, gridCurrent, c1Volts
    and gm0.
*/
struct MuStage
{
    static constexpr int tableSize = 2049;   // plate current for grid-cathode -90..0 V

    // Tube and circuit constants.
    double perveance = 3.981e-8;
    double plateExponent = 2.383;
    double gridOffset = 0.5;
    double gridSlope = 0.1;
    double gridExponent = 1.8;
    double cutoffFloor = 0.5;
    double plateCoefficient = -0.03922;
    double gridCoefficient = 0.2;
    double supplyVolts = 240.0;
    double plateLoad = 4000.0;
    double cathodeResistance = 705.0;
    double cathodeOffset = -3.1;
    double bypassCapacitance = 0.00012;
    double imbalance = 0.0;   // side A x (1 + imbalance/2), side B x (1 - imbalance/2)

    // Table and cathode.
    std::array<double, tableSize> plateCurrentTable {};
    std::array<double, tableSize> plateCurrentSteps {};   // to the next entry (0 after the last)
    double tableRate = 48000.0;
    double cathodeVolts = 0.0;
    double differentialVolts = 0.0;
    double bypassTau = 0.0015;
    double bypassCoefficient = 0.0;
    double gridCurrent = 0.0;

    MuSidechain sidechain;

    double gridBias = -7.2;
    double gridBiasTimeMs = 120.0;
    double ironBase = 5.0;
    double ironLowHz = 20.0;
    double dcHz = 7.0;
    double ironValue = 1.0;
    double supplyFactor = 1.0;
    double controlVolts = -7.2;
    double gridBiasTarget = -7.2;
    double gridBiasCoefficient = 1.0;
    double processRate = 96000.0;
    double ironAmount = 5.0;
    double ironLowCoefficient = 0.0;
    double dcCoefficient = 0.0;
    double ironLowState = 0.0;
    double dcState = 0.0;
    IronCore ironCore;
    std::int32_t resolveCountdown = 32;
    double gm0 = 1.0;
    double smallSignalGain = 1.0;

    /** Builds the plate-current table and the cathode bypass; returns the cathode voltage at
        the nominal -7.2 V bias. Sets no other rate field. */
    double prepare (double rate);

    /** Everything a host runs once the processing rate is known; ends settled. */
    void prepareForRate (double rate);

    /** The quiescent state at gridBiasTarget: cathode, timing network, core and DC blocker. */
    void settle();

    /** Core drive and the low-band and DC-blocker coefficients from the iron settings. */
    void updateIron() noexcept;

    /** gm0 and smallSignalGain at the current grid bias. */
    void updateSmallSignal() noexcept;

    /** One sample; reads supplyFactor, updates controlVolts for the next sample. */
    double process (double x) noexcept;

    /** process() on two stages at once (e.g. left and right), the same bit for bit: their long
        per-sample chains run side by side. */
    static DoublePair processPair (MuStage& a, MuStage& b, double xa, double xb) noexcept;

    /** Whether the grid bias has reached its target. */
    bool biasSettled() const noexcept;

    /**
        numSamples of processPair on two stages, the same bit for bit, with both stages'
        supplyFactor taken from supplyFactors per sample. Linked: after each sample both take
        the deeper control voltage. gainsBefore (if not null) receives each stage's
        smallSignalGain as it was before each sample. Returns the largest grid current of each.
        Every path gives the same bits; the widest one the processor runs is the default.
        a and b may be one stage: it then runs alone, as process() would, on both lanes' input.
    */
    static DoublePair processPairRun (MuStage& a, MuStage& b, const DoublePair* in, DoublePair* out,
                                      DoublePair* gainsBefore, const double* supplyFactors, int numSamples,
                                      bool linked, SimdPath path = widestSimdPath()) noexcept;

    /** The bias smoothing of one sample (the first step of process()). */
    void advanceBias() noexcept;

    /** The gain change against the rest state in dB: 0 or negative while compressing. */
    double gainReductionDb() const noexcept;

    // Building blocks.
    double solveCathode (double gridVolts) const noexcept;
    double plateCurrent (double gridCathodeVolts) const noexcept;
    double pushPull (double signal, double controlGridVolts) noexcept;

    /** The tube law itself (only the table build uses it). */
    double tubeCurrent (double plateVolts, double gridCathodeVolts) const noexcept;

    /** Transconductance from the table, by a 0.1 V central difference. */
    double slope (double gridCathodeVolts) const noexcept;

private:
    void buildPlateCurrentTable();
    bool hasDefaultTubeConstants() const noexcept;
};
} // namespace jx::mu
