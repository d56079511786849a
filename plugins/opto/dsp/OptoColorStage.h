#pragma once

#include "shell/dsp/IronCore.h"
#include "shell/dsp/SimdPath.h"

#include <array>

namespace jx::opto
{
/** What the make-up amplifier and its transformer are told (one set per model slot). */
struct OptoColorControls
{
    float drive = 1.0f;      // 1 clean .. 8 hard (8^(thd / 100))
    float iron = 0.5f;       // transformer amount, 0..1
    bool classAB = false;    // the class-AB model instead of the triode
};

/** The triode's plate voltage at a grid voltage (relative to the cathode) on the stage's load
    line: 250 V through 220 kOhm into a 12AX7-type valve. */
double solvePlateVoltage (double gridVoltage) noexcept;

/** The triode's quiescent point with its cathode bias settled. */
struct TriodeOperatingPoint
{
    double cathodeVolts = 0.0;
    double plateVolts = 0.0;
    double plateMilliamps = 0.0;
};

TriodeOperatingPoint triodeOperatingPoint() noexcept;

/**
    The leveller's make-up amplifier and output transformer, one per channel: a triode stage with
    cathode bias and feedback (a solved transfer table) or a class-AB stage (a soft tanh with a
    small even-order term), at unity small-signal gain, then a hysteretic core on the low band,
    mixed in with a 10 Hz low cut and a 40 kHz low-pass in proportion to the iron amount.
    A plain value type; runs at the oversampled rate.
*/
struct OptoColorStage
{
    static constexpr int tableSize = 1025;

    std::array<float, tableSize> table {};
    double inputRange = 10.0;
    IronCore core;
    double smoothingCoefficient = 0.0;
    double lowCoefficient = 0.0;
    double subsonicCoefficient = 0.0;
    double topCoefficient = 0.0;
    double driveEnvelope = 0.0;
    double squareMean = 0.0;
    double driveMeter = 0.0;
    double lowBand = 0.0;
    double subsonicState = 0.0;
    double topState = 0.0;
    double inverseRange = 0.1;                      // 1 / input range
    double tablePerVolt = (tableSize - 1) / 20.0;   // table steps per volt of input

    /** Coefficients for the rate, the table, and every state at rest. */
    void prepare (double rate) noexcept;

    /** Fills the table and its input range (the same for every stage). */
    void buildTable() noexcept;

    /** One sample through the amplifier and the transformer. */
    float process (float x, const OptoColorControls& controls) noexcept;

    /** process() on a left and a right stage at once, with the same results. */
    static void processPair (OptoColorStage& left, OptoColorStage& right, float& xLeft, float& xRight,
                             const OptoColorControls& controls) noexcept;

    /** processPair() over count samples in place, with the same results; the two stages run
        side by side in one register each step. */
    static void processPairBlock (OptoColorStage& left, OptoColorStage& right, float* xLeft, float* xRight,
                                  int count, const OptoColorControls& controls) noexcept;

    /** A stereo pair of stages over a run of samples in place. */
    struct PairRun
    {
        OptoColorStage& left;
        OptoColorStage& right;
        float* xLeft;
        float* xRight;
        const OptoColorControls& controls;
    };

    /** processPairBlock() on two independent pairs (e.g. two model slots) over the same count,
        with the same results, faster than one after the other: on AVX2 the four transformers
        step as one four-lane vector. */
    static void processTwoPairBlocks (const PairRun& first, const PairRun& second, int count,
                                      SimdPath path = widestSimdPath()) noexcept;

    /** The core's magnetisation relative to saturation, 0..1 (the flux meter). */
    double fluxMeter() const noexcept;

private:
    double amplify (double x, const OptoColorControls& controls) noexcept;
    double coreField (double y, double iron) noexcept;
    float transformerOut (double y, double magnetisation, double iron) noexcept;
};
} // namespace jx::opto
