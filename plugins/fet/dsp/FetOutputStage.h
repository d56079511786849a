#pragma once

#include "shell/dsp/DspUtil.h"
#include "shell/dsp/IronCore.h"
#include "shell/dsp/IronCorePair.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace jx::fet
{
/** Plate voltage (V) of the output triode for a grid voltage, at its 300 V / 100 kOhm load. */
[[nodiscard]] double triodePlateVoltage (double gridVoltage) noexcept;

/**
    Output amplifier and output transformer of one FET circuit: a "Class A", "Push-Pull" or
    "Triode" curve driven by the drive control, then a transformer on the shared iron core.
*/
struct FetOutputStage
{
    static constexpr int triodePoints = 1025;
    static constexpr double gridSwing = 6.0;            // the triode table spans -6..+6 V
    static constexpr double fluxToSignal = 130622.52608852106;

    int stage = 0;                 // fetStage::classA / pushPull / triode
    double drive = 1.0;            // effective drive
    double supplyFactor = 1.0;     // half-strength supply sag, always > 0
    double ironBlend = 0.6;        // share of the core's nonlinearity added to the signal
    std::array<double, triodePoints> triodeTable {};
    IronCore core;
    double rate = 96000.0;
    double meterCoef = 0.0;        // 10 ms
    double ironLowpassCoef = 0.0;  // 30 Hz
    double dcCoef = 0.0;           // 8 Hz
    double evenTrack = 0.0;        // smoothed square of the stage output
    double driveMeter = 0.0;       // 0..1
    double ironLowpass = 0.0;      // what drives the core
    double dcTrack = 0.0;          // output DC, subtracted

    void prepare (double sampleRate);
    void reset() noexcept;
    void buildTriodeTable();
    double process (double x) noexcept;

    /** process() on two stages of the same kind at once (left and right), bit for bit the same
        as two calls. Both must have the same stage. */
    static DoublePair processPair (FetOutputStage& a, FetOutputStage& b, DoublePair x) noexcept;

    /** processPair for class A and push-pull with the curve already known for this sample:
        curve = tanhFast ((curveSlope() × x) × curveInverseSwing()) per lane, e.g. from tanhFastBlock
        over a block whose inputs are known ahead. */
    static DoublePair processPairCurved (FetOutputStage& a, FetOutputStage& b, DoublePair x, DoublePair curve) noexcept;

    /** Class A and push-pull: what multiplies the input, and then the swing's reciprocal, to
        form the tanh argument. Constant between settings updates. */
    double curveSlope() const noexcept { return stage == 1 ? 0.6 * (drive / supplyFactor) : drive / supplyFactor; }
    double curveInverseSwing() const noexcept { return stage == 1 ? 1.0 / 1.5 : 1.0 / 3.0; }

    /** What two stages take from their settings, formed once for a run of samples. */
    struct PairSettings
    {
        DoublePair supply, slope, inverseSlope, meterCoef, ironLowpassCoef, ironBlend, dcCoef;
        double swing, inverseSwing;

        PairSettings (const FetOutputStage& a, const FetOutputStage& b) noexcept;
    };

    /** What two stages carry from sample to sample, held in registers across a run: load,
        step the run with processPairCurved, store back. */
    struct PairState
    {
        DoublePair evenTrack, driveMeter, ironLowpass, dcTrack;
        IronCorePair cores;

        PairState (const FetOutputStage& a, const FetOutputStage& b) noexcept;
        void store (FetOutputStage& a, FetOutputStage& b) const noexcept;
    };

    /** processPairCurved on a loaded pair, bit for bit the same. */
    [[gnu::always_inline]] static DoublePair processPairCurved (PairState& state, const PairSettings& settings,
                                                                DoublePair x, DoublePair curve) noexcept;

private:
    double triodeShape (double u) const noexcept;

    [[gnu::always_inline]] static DoublePair finishPair (PairState& state, const PairSettings& settings,
                                                         DoublePair shaped, DoublePair meter) noexcept;
};

inline double FetOutputStage::triodeShape (double u) const noexcept
{
    const double clamped = std::isnan (u) ? 0.0 : std::clamp (u, -gridSwing, gridSwing);
    const double p = (clamped + gridSwing) * ((triodePoints - 1) / (2.0 * gridSwing));
    const int i = std::clamp ((int) p, 0, triodePoints - 2);
    return triodeTable[(std::size_t) i] + (triodeTable[(std::size_t) i + 1] - triodeTable[(std::size_t) i]) * (p - i);
}

// Per sample inside the circuit, so defined here to be inlined there. Constant divisions are
// written as multiplications: the divider is the scarce unit per sample.
inline double FetOutputStage::process (double x) noexcept
{
    const double k = drive / supplyFactor;   // a sagging supply drives the stage harder
    double shaped = 0.0, slope = k, meter = 0.0;

    switch (stage)
    {
        case 1: // push-pull
        {
            slope = 0.6 * k;
            const double u = slope * x;
            const double y = 1.5 * tanhFast (u * (1.0 / 1.5));
            evenTrack += (y * y - evenTrack) * meterCoef;
            shaped = y + 0.015 * (y * y - evenTrack);
            meter = std::min (std::abs (u) * (1.0 / 1.5), 1.0);
            break;
        }
        case 2: // triode
        {
            slope = 6.0 * k;
            const double u = slope * x;
            shaped = triodeShape (u);
            meter = std::min (std::abs (u) * (1.0 / gridSwing), 1.0);
            break;
        }
        default: // class A
        {
            const double u = k * x;
            const double y = 3.0 * tanhFast (u * (1.0 / 3.0));
            evenTrack += (y * y - evenTrack) * meterCoef;
            shaped = y + 0.015 * (y * y - evenTrack);
            meter = std::min (std::abs (u) * (1.0 / 3.0), 1.0);
            break;
        }
    }

    driveMeter = flushDenormal (driveMeter + (meter - driveMeter) * meterCoef);
    evenTrack = flushDenormal (evenTrack);
    const double z = shaped * (1.0 / slope);

    ironLowpass = flushDenormal (ironLowpass + (z - ironLowpass) * ironLowpassCoef);

    // The core steps as one lane of a pair, so a channel alone and a channel beside another
    // give the same bits.
    auto cores = IronCorePair::of (core, core);
    const double flux = cores.step (splat (30.0 * ironLowpass))[0];
    cores.store (core, core);
    const double f = (flux * (1.0 / fluxToSignal) - ironLowpass) * ironBlend + z;

    dcTrack = flushDenormal (dcTrack + (f - dcTrack) * dcCoef);
    return (f - dcTrack) * supplyFactor;
}

inline FetOutputStage::PairSettings::PairSettings (const FetOutputStage& a, const FetOutputStage& b) noexcept
    : supply (pairOf (a.supplyFactor, b.supplyFactor)),
      slope (splat (0.0)),
      inverseSlope (splat (0.0)),
      meterCoef (pairOf (a.meterCoef, b.meterCoef)),
      ironLowpassCoef (pairOf (a.ironLowpassCoef, b.ironLowpassCoef)),
      ironBlend (pairOf (a.ironBlend, b.ironBlend)),
      dcCoef (pairOf (a.dcCoef, b.dcCoef)),
      swing (a.stage == 1 ? 1.5 : 3.0),
      inverseSwing (a.stage == 1 ? 1.0 / 1.5 : 1.0 / 3.0)
{
    const DoublePair k = pairOf (a.drive, b.drive) / supply;   // a sagging supply drives the stage harder
    slope = a.stage == 2 ? 6.0 * k : (a.stage == 1 ? 0.6 * k : k);
    inverseSlope = 1.0 / slope;
}

inline FetOutputStage::PairState::PairState (const FetOutputStage& a, const FetOutputStage& b) noexcept
    : evenTrack (pairOf (a.evenTrack, b.evenTrack)),
      driveMeter (pairOf (a.driveMeter, b.driveMeter)),
      ironLowpass (pairOf (a.ironLowpass, b.ironLowpass)),
      dcTrack (pairOf (a.dcTrack, b.dcTrack)),
      cores (IronCorePair::of (a.core, b.core))
{
}

inline void FetOutputStage::PairState::store (FetOutputStage& a, FetOutputStage& b) const noexcept
{
    a.evenTrack = evenTrack[0];
    b.evenTrack = evenTrack[1];
    a.driveMeter = driveMeter[0];
    b.driveMeter = driveMeter[1];
    a.ironLowpass = ironLowpass[0];
    b.ironLowpass = ironLowpass[1];
    a.dcTrack = dcTrack[0];
    b.dcTrack = dcTrack[1];
    cores.store (a.core, b.core);
}

// process() lane by lane after the curve: what follows it is the same for every stage.
[[gnu::always_inline]] inline DoublePair FetOutputStage::processPairCurved (PairState& z, const PairSettings& k,
                                                                            DoublePair x, DoublePair curve) noexcept
{
    const DoublePair u = k.slope * x;
    const DoublePair y = k.swing * curve;
    z.evenTrack += (y * y - z.evenTrack) * k.meterCoef;
    const DoublePair shaped = y + 0.015 * (y * y - z.evenTrack);
    const DoublePair meter = pairMin (pairAbs (u) * k.inverseSwing, splat (1.0));
    return finishPair (z, k, shaped, meter);
}

[[gnu::always_inline]] inline DoublePair FetOutputStage::finishPair (PairState& z, const PairSettings& k,
                                                                     DoublePair shaped, DoublePair meter) noexcept
{
    z.driveMeter = pairFlushDenormal (z.driveMeter + (meter - z.driveMeter) * k.meterCoef);
    z.evenTrack = pairFlushDenormal (z.evenTrack);
    const DoublePair signal = shaped * k.inverseSlope;

    z.ironLowpass = pairFlushDenormal (z.ironLowpass + (signal - z.ironLowpass) * k.ironLowpassCoef);
    const DoublePair flux = z.cores.step (30.0 * z.ironLowpass);
    const DoublePair f = (flux * (1.0 / fluxToSignal) - z.ironLowpass) * k.ironBlend + signal;

    z.dcTrack = pairFlushDenormal (z.dcTrack + (f - z.dcTrack) * k.dcCoef);
    return (f - z.dcTrack) * k.supply;
}

inline DoublePair FetOutputStage::processPair (FetOutputStage& a, FetOutputStage& b, DoublePair x) noexcept
{
    // The stage is the same in both, so its switch stays a branch.
    const PairSettings k (a, b);
    PairState z (a, b);
    DoublePair out;

    if (a.stage == 2) // triode
    {
        const DoublePair u = k.slope * x;
        const DoublePair shaped = pairOf (a.triodeShape (u[0]), b.triodeShape (u[1]));
        out = finishPair (z, k, shaped, pairMin (pairAbs (u) * (1.0 / gridSwing), splat (1.0)));
    }
    else // class A or push-pull: the same curve at different swings
    {
        out = processPairCurved (z, k, x, tanhFastPair ((k.slope * x) * k.inverseSwing));
    }

    z.store (a, b);
    return out;
}

inline DoublePair FetOutputStage::processPairCurved (FetOutputStage& a, FetOutputStage& b, DoublePair x, DoublePair curve) noexcept
{
    const PairSettings k (a, b);
    PairState z (a, b);
    const DoublePair out = processPairCurved (z, k, x, curve);
    z.store (a, b);
    return out;
}
} // namespace jx::fet
