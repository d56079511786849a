// Four-wide vectors only pass between inlined functions here: no calling convention is involved.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "plugins/opto/dsp/OptoColorStage.h"

#include "shell/dsp/DspUtil.h"
#include "shell/dsp/IronCoreQuad.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace jx::opto
{
namespace
{
// The valve: mu 100, exponent 1.4, Kg1 1060, Kp 600, Kvb 300; milliamps.
double plateCurrent (double plateVoltage, double gridVoltage) noexcept
{
    if (plateVoltage <= 0.0)
        return 0.0;

    const double y = 600.0 * (0.01 + gridVoltage / std::sqrt (300.0 + plateVoltage * plateVoltage));
    const double softPlus = y > 30.0 ? y : std::log1p (std::exp (y));
    const double e = plateVoltage / 600.0 * softPlus;
    return e > 0.0 ? std::pow (e, 1.4) * 2000.0 / 1060.0 : 0.0;
}

constexpr double supplyVolts = 250.0;
constexpr double plateLoadOhms = 220000.0;
constexpr double cathodeOhms = 1500.0;
constexpr int openLoopPoints = 2049;
constexpr double gridSwing = 20.0;   // -10..+10 V
constexpr double feedbackGain = 10.0;
// Magnetisation per unit field of the core at rest.
constexpr double coreSmallSignal = 4354.084202950702;

struct TriodeTable
{
    std::array<float, OptoColorStage::tableSize> values {};
    double inputRange = 10.0;
};

TriodeTable solveTriodeTable()
{
    TriodeTable result;
    const auto bias = triodeOperatingPoint();
    const double vk = bias.cathodeVolts;
    const double quiescent = bias.plateVolts;

    // Open loop: the plate swing, inverted so that it rises with the grid.
    std::vector<double> vin (openLoopPoints), out (openLoopPoints), z (openLoopPoints);
    constexpr double gridStep = gridSwing / (openLoopPoints - 1);

    for (int l = 0; l < openLoopPoints; ++l)
    {
        vin[(size_t) l] = l * gridStep - gridSwing / 2.0;
        out[(size_t) l] = quiescent - solvePlateVoltage (vin[(size_t) l] - vk);
    }

    // Feedback: the source voltage that yields each grid voltage.
    const double openLoopGain = (out[1025] - out[1023]) / (2.0 * gridStep);
    const double k = feedbackGain / std::max (openLoopGain, 1.0);

    for (size_t l = 0; l < z.size(); ++l)
        z[l] = vin[l] + k * out[l];

    const double c = std::min (z.back(), -z.front());

    // Closed loop on a uniform grid of source voltages.
    constexpr int last = OptoColorStage::tableSize - 1;
    std::array<double, OptoColorStage::tableSize> w {};
    size_t g = 0;

    for (int j = 0; j <= last; ++j)
    {
        const double h = j * 2.0 * c / last - c;

        while (g < openLoopPoints - 2 && h > z[g + 1])
            ++g;

        const double span = z[g + 1] - z[g];
        const double t = span > 1.0e-12 ? (h - z[g]) / span : 0.0;
        w[(size_t) j] = out[g] + (out[g + 1] - out[g]) * t;
    }

    // Unity slope at the centre.
    const double slope = std::max ((w[513] - w[511]) / (2.0 * 2.0 * c / last), 1.0);

    for (size_t j = 0; j < w.size(); ++j)
        result.values[j] = (float) (w[j] / slope);

    result.inputRange = c;
    return result;
}

const TriodeTable& triodeTable()
{
    // The solve is costly and the same for every stage: once per process.
    static const TriodeTable table = solveTriodeTable();
    return table;
}
} // namespace

double solvePlateVoltage (double gridVoltage) noexcept
{
    double lo = 0.001, hi = supplyVolts;

    for (int i = 0; i < 60; ++i)
    {
        const double vp = (lo + hi) / 2.0;
        const double load = (supplyVolts - vp) / plateLoadOhms * 1000.0;

        if (load - plateCurrent (vp, gridVoltage) > 0.0)
            lo = vp;
        else
            hi = vp;
    }

    return (lo + hi) / 2.0;
}

TriodeOperatingPoint triodeOperatingPoint() noexcept
{
    // Cathode bias: averaged towards the fixed point of the 1.5 kOhm cathode resistor.
    double vk = 1.0;

    for (int i = 0; i < 40; ++i)
    {
        const double vp = solvePlateVoltage (-vk);
        vk = (vk + plateCurrent (vp, -vk) * cathodeOhms / 1000.0) / 2.0;
    }

    const double plate = solvePlateVoltage (-vk);
    return { vk, plate, plateCurrent (plate, -vk) };
}

void OptoColorStage::prepare (double rate) noexcept
{
    const double r = rate > 0.0 && std::isfinite (rate) ? rate : 48000.0;
    smoothingCoefficient = onePoleForTime (0.01, r);
    lowCoefficient = onePoleForFrequency (28.0, r);
    subsonicCoefficient = onePoleForFrequency (10.0, r);
    // Above Nyquist the low-pass simply passes everything (coefficient near 1).
    topCoefficient = onePoleForFrequency (40000.0, r);
    buildTable();

    driveEnvelope = squareMean = driveMeter = 0.0;
    lowBand = subsonicState = topState = 0.0;
    core.reset();
    langevinTables();
}

void OptoColorStage::buildTable() noexcept
{
    const auto& solved = triodeTable();
    table = solved.values;
    inputRange = solved.inputRange;
    inverseRange = 1.0 / inputRange;
    tablePerVolt = (tableSize - 1) / (2.0 * inputRange);
}

// The per-sample parts are forced inline: as calls they cost a fifth of the processor.
[[gnu::always_inline]] inline double OptoColorStage::amplify (double x, const OptoColorControls& controls) noexcept
{
    const double d = std::max ((double) controls.drive, 0.1);
    const double ks = smoothingCoefficient;

    if (! controls.classAB)
    {
        const double driveGain = 18.0 * d;
        const double level = std::abs (driveGain * x);
        const double c = inputRange;
        driveEnvelope += (level - driveEnvelope) * ks;
        driveMeter += (std::min (level * inverseRange, 1.0) - driveMeter) * ks;

        // The operating point shifts with sustained drive.
        double u = driveGain * x - driveEnvelope * 0.15 - std::max (0.0, driveEnvelope - 0.4 * c) * 0.6;
        u = std::clamp (u, -c, c);
        const double p = (c + u) * tablePerVolt;
        const int i = std::clamp ((int) p, 0, tableSize - 2);
        return (table[(size_t) i] + (table[(size_t) i + 1] - table[(size_t) i]) * (p - i)) / driveGain;
    }

    const double driveGain = 0.5 * d;
    const double v = driveGain * x;
    driveMeter += (std::min (std::abs (v) * (1.0 / 1.5), 1.0) - driveMeter) * ks;
    const double e = 1.5 * tanhFast (v * (1.0 / 1.5));
    squareMean += (e * e - squareMean) * ks;
    return (e + (e * e - squareMean) * 0.015) / driveGain;
}

// The transformer: the low band drives the core; a field scale of 36 at the stock amount 0.5,
// 252 at 1.
[[gnu::always_inline]] inline double OptoColorStage::coreField (double y, double iron) noexcept
{
    lowBand += (y - lowBand) * lowCoefficient;
    const double m = std::max (0.0, iron - 0.5);
    return lowBand * (24.0 * m * m + 1.0) * 36.0;
}

[[gnu::always_inline]] inline float OptoColorStage::transformerOut (double y, double magnetisation, double iron) noexcept
{
    const double m = std::max (0.0, iron - 0.5);
    const double fieldScale = (24.0 * m * m + 1.0) * 36.0;
    // The core's departure from its small-signal response, in proportion to the iron amount.
    const double y2 = y + iron * (magnetisation / (fieldScale * coreSmallSignal) - lowBand);
    subsonicState += (y2 - subsonicState) * subsonicCoefficient;
    const double y3 = y2 - iron * subsonicState;
    topState += (y3 - topState) * topCoefficient;
    return (float) (y3 + iron * (topState - y3));
}

float OptoColorStage::process (float sample, const OptoColorControls& controls) noexcept
{
    const double iron = controls.iron;
    const double y = amplify (sample, controls);
    const double magnetisation = core.step (coreField (y, iron));
    return transformerOut (y, magnetisation, iron);
}

void OptoColorStage::processPair (OptoColorStage& left, OptoColorStage& right, float& xLeft, float& xRight,
                                  const OptoColorControls& controls) noexcept
{
    processPairBlock (left, right, &xLeft, &xRight, 1, controls);
}

namespace
{
/**
    The amplifier of process() (the part before the transformer) on the lanes of a vector, one
    stage a lane: every operation is the scalar one in the same order, so each lane rounds exactly
    as process() does; branches on the signal become selects. All lanes run one model.
*/
template <typename V, typename Mask>
class AmplifierLanes
{
public:
    static constexpr int width = (int) (sizeof (V) / sizeof (double));

    AmplifierLanes (const std::array<OptoColorStage*, width>& stagesToRun, const std::array<float, width>& drives,
                    bool isClassAB) noexcept
        : stages (stagesToRun), classAB (isClassAB)
    {
        for (int k = 0; k < width; ++k)
        {
            const auto& stage = *stages[(size_t) k];
            const double d = std::max ((double) drives[(size_t) k], 0.1);
            triodeGain[k] = 18.0 * d;
            classABGain[k] = 0.5 * d;
            ks[k] = stage.smoothingCoefficient;
            c[k] = stage.inputRange;
            inverseRange[k] = stage.inverseRange;
            tablePerVolt[k] = stage.tablePerVolt;
            tables[(size_t) k] = stage.table.data();
            envelope[k] = stage.driveEnvelope;
            meter[k] = stage.driveMeter;
            squareMean[k] = stage.squareMean;
        }
    }

    [[gnu::always_inline]] V amplify (V x) noexcept
    {
        if (! classAB)
        {
            const V driveGain = triodeGain;
            const V level = magnitudeOf (driveGain * x);
            envelope += (level - envelope) * ks;
            meter += (smaller (level * inverseRange, 1.0) - meter) * ks;

            const V overdrive = envelope - 0.4 * c;
            V u = driveGain * x - envelope * 0.15 - (zero < overdrive ? overdrive : zero) * 0.6;
            u = u < -c ? -c : (c < u ? c : u);   // std::clamp
            const V p = (c + u) * tablePerVolt;
            return lookUp (p) / driveGain;
        }

        const V driveGain = classABGain;
        const V v = driveGain * x;
        meter += (smaller (magnitudeOf (v) * (1.0 / 1.5), 1.0) - meter) * ks;
        const V e = 1.5 * tanhFastLanes<V, Mask> (v * (1.0 / 1.5));
        squareMean += (e * e - squareMean) * ks;
        return (e + (e * e - squareMean) * 0.015) / driveGain;
    }

    /** Hands the amplifier's state back to the stages. */
    void store() noexcept
    {
        for (int k = 0; k < width; ++k)
        {
            auto& stage = *stages[(size_t) k];
            stage.driveEnvelope = envelope[k];
            stage.driveMeter = meter[k];
            stage.squareMean = squareMean[k];
        }
    }

private:
    static V magnitudeOf (V x) noexcept { return (V) ((Mask) x & std::numeric_limits<std::int64_t>::max()); }

    // std::min (a, b) per lane, including which one wins for NaN.
    static V smaller (V a, double b) noexcept { return (zero + b) < a ? (zero + b) : a; }

    [[gnu::always_inline]] V lookUp (const V& p) const noexcept
    {
        if constexpr (width == 2)
            return V { interpolate (tables[0], p[0]), interpolate (tables[1], p[1]) };
        else
            return V { interpolate (tables[0], p[0]), interpolate (tables[1], p[1]),
                       interpolate (tables[2], p[2]), interpolate (tables[3], p[3]) };
    }

    static double interpolate (const float* table, double p) noexcept
    {
        const int i = std::clamp ((int) p, 0, OptoColorStage::tableSize - 2);
        return (table[(size_t) i] + (table[(size_t) i + 1] - table[(size_t) i]) * (p - i));
    }

    static constexpr V zero {};
    std::array<OptoColorStage*, width> stages;
    const bool classAB;
    V triodeGain {}, classABGain {}, ks {}, c {}, inverseRange {}, tablePerVolt {};
    std::array<const float*, width> tables {};
    V envelope {}, meter {}, squareMean {};
};

using AmplifierPair = AmplifierLanes<DoublePair, PairMask>;
using AmplifierQuad = AmplifierLanes<DoubleQuad, QuadMask>;

/**
    process() for a left and a right stage, lane by lane bit for bit (see AmplifierLanes), held
    in registers over a whole run instead of going through memory every sample.
*/
class StagePairLanes
{
public:
    StagePairLanes (OptoColorStage& l, OptoColorStage& r, const OptoColorControls& controls) noexcept
        : amplifier ({ &l, &r }, { controls.drive, controls.drive }, controls.classAB),
          left (l), right (r),
          iron (controls.iron),
          m (std::max (0.0, iron - 0.5)),
          flux ((24.0 * m * m + 1.0) * 36.0 * coreSmallSignal),
          lowCoefficient (pairOf (l.lowCoefficient, r.lowCoefficient)),
          subsonicCoefficient (pairOf (l.subsonicCoefficient, r.subsonicCoefficient)),
          topCoefficient (pairOf (l.topCoefficient, r.topCoefficient)),
          lowBand (pairOf (l.lowBand, r.lowBand)),
          subsonic (pairOf (l.subsonicState, r.subsonicState)),
          top (pairOf (l.topState, r.topState)),
          coreLeft (l.core),
          coreRight (r.core)
    {
    }

    [[gnu::always_inline]] void step (float& xLeft, float& xRight) noexcept
    {
        const DoublePair y = amplifier.amplify (pairOf (xLeft, xRight));

        lowBand += (y - lowBand) * lowCoefficient;
        const DoublePair magnetisation = IronCore::stepPair (coreLeft, coreRight, lowBand * (24.0 * m * m + 1.0) * 36.0);

        const DoublePair y2 = y + iron * (magnetisation / flux - lowBand);
        subsonic += (y2 - subsonic) * subsonicCoefficient;
        const DoublePair y3 = y2 - iron * subsonic;
        top += (y3 - top) * topCoefficient;
        const DoublePair out = y3 + iron * (top - y3);
        xLeft = (float) out[0];
        xRight = (float) out[1];
    }

    /** Hands the state back to the stages. */
    void store() noexcept
    {
        amplifier.store();
        left.lowBand = lowBand[0];
        right.lowBand = lowBand[1];
        left.subsonicState = subsonic[0];
        right.subsonicState = subsonic[1];
        left.topState = top[0];
        right.topState = top[1];
        left.core = coreLeft;
        right.core = coreRight;
    }

private:
    AmplifierPair amplifier;
    OptoColorStage& left;
    OptoColorStage& right;
    const double iron, m, flux;
    const DoublePair lowCoefficient, subsonicCoefficient, topCoefficient;
    DoublePair lowBand, subsonic, top;
    IronCore coreLeft, coreRight;
};

/**
    The transformers of four stages (e.g. two model slots, left and right each) as four lanes:
    their cores, the long chain of every step, go through one four-wide step. Every lane rounds
    exactly as StagePairLanes (and so process()) does.
*/
class TransformerQuad
{
public:
    TransformerQuad (const std::array<OptoColorStage*, 4>& stagesToRun, const std::array<float, 4>& irons) noexcept
        : stages (stagesToRun)
    {
        for (int k = 0; k < 4; ++k)
        {
            const auto& stage = *stages[(size_t) k];
            const double m = std::max (0.0, (double) irons[(size_t) k] - 0.5);
            iron[k] = irons[(size_t) k];
            fieldGain[k] = 24.0 * m * m + 1.0;
            flux[k] = (24.0 * m * m + 1.0) * 36.0 * coreSmallSignal;
            lowCoefficient[k] = stage.lowCoefficient;
            subsonicCoefficient[k] = stage.subsonicCoefficient;
            topCoefficient[k] = stage.topCoefficient;
            lowBand[k] = stage.lowBand;
            subsonic[k] = stage.subsonicState;
            top[k] = stage.topState;
            cores[(size_t) k] = stage.core;
        }
        core.load (cores);
    }

    /** The amplifiers' outputs y in, the four stages' outputs out. */
    [[gnu::always_inline]] void step (const DoubleQuad& y, float& x0, float& x1, float& x2, float& x3) noexcept
    {
        lowBand += (y - lowBand) * lowCoefficient;
        const DoubleQuad field = lowBand * fieldGain * 36.0;
        core.step (field);

        const DoubleQuad y2 = y + iron * (core.magnetisation / flux - lowBand);
        subsonic += (y2 - subsonic) * subsonicCoefficient;
        const DoubleQuad y3 = y2 - iron * subsonic;
        top += (y3 - top) * topCoefficient;
        const DoubleQuad out = y3 + iron * (top - y3);
        x0 = (float) out[0];
        x1 = (float) out[1];
        x2 = (float) out[2];
        x3 = (float) out[3];
    }

    /** Hands the transformers' state back to the four stages. */
    void store() noexcept
    {
        core.store (cores);

        for (int k = 0; k < 4; ++k)
        {
            auto& stage = *stages[(size_t) k];
            stage.lowBand = lowBand[k];
            stage.subsonicState = subsonic[k];
            stage.topState = top[k];
            stage.core = cores[(size_t) k];
        }
    }

private:
    std::array<OptoColorStage*, 4> stages;
    std::array<IronCore, 4> cores;
    IronCoreQuad core;
    DoubleQuad iron {}, fieldGain {}, flux {}, lowCoefficient {}, subsonicCoefficient {}, topCoefficient {};
    DoubleQuad lowBand {}, subsonic {}, top {};
};

// Built for AVX2 (without FMA every operation rounds as in the plain build): four lanes are one
// register. Two pairs of one model run their amplifiers four wide too; of two models, pair by pair.
#if JX_SIMD_AVX2
[[gnu::target ("avx2")]] void processFourLanesAvx2 (const OptoColorStage::PairRun& first,
                                                    const OptoColorStage::PairRun& second, int count) noexcept
{
    const std::array stages { &first.left, &first.right, &second.left, &second.right };
    TransformerQuad transformers (stages, { first.controls.iron, first.controls.iron, second.controls.iron, second.controls.iron });

    if (first.controls.classAB == second.controls.classAB)
    {
        AmplifierQuad amplifiers (stages, { first.controls.drive, first.controls.drive, second.controls.drive, second.controls.drive },
                                  first.controls.classAB);

        for (int k = 0; k < count; ++k)
        {
            const DoubleQuad x { first.xLeft[k], first.xRight[k], second.xLeft[k], second.xRight[k] };
            transformers.step (amplifiers.amplify (x), first.xLeft[k], first.xRight[k], second.xLeft[k], second.xRight[k]);
        }

        amplifiers.store();
    }
    else
    {
        AmplifierPair a ({ &first.left, &first.right }, { first.controls.drive, first.controls.drive }, first.controls.classAB);
        AmplifierPair b ({ &second.left, &second.right }, { second.controls.drive, second.controls.drive }, second.controls.classAB);

        for (int k = 0; k < count; ++k)
        {
            const DoublePair ya = a.amplify (pairOf (first.xLeft[k], first.xRight[k]));
            const DoublePair yb = b.amplify (pairOf (second.xLeft[k], second.xRight[k]));
            transformers.step (DoubleQuad { ya[0], ya[1], yb[0], yb[1] }, first.xLeft[k], first.xRight[k], second.xLeft[k],
                               second.xRight[k]);
        }

        a.store();
        b.store();
    }

    transformers.store();
}
#endif
} // namespace

void OptoColorStage::processPairBlock (OptoColorStage& left, OptoColorStage& right, float* xLeft, float* xRight,
                                       int count, const OptoColorControls& controls) noexcept
{
    StagePairLanes lanes (left, right, controls);

    for (int k = 0; k < count; ++k)
        lanes.step (xLeft[k], xRight[k]);

    lanes.store();
}

void OptoColorStage::processTwoPairBlocks (const PairRun& first, const PairRun& second, int count, SimdPath path) noexcept
{
#if JX_SIMD_AVX2
    if (path == SimdPath::avx2 && runsSimdPath (SimdPath::avx2))
    {
        processFourLanesAvx2 (first, second, count);
        return;
    }
#else
    (void) path;
#endif

    // Two independent pairs in one loop: each step is one long chain through the core, and the
    // processor overlaps the second pair's chain with the first's.
    StagePairLanes a (first.left, first.right, first.controls);
    StagePairLanes b (second.left, second.right, second.controls);

    for (int k = 0; k < count; ++k)
    {
        a.step (first.xLeft[k], first.xRight[k]);
        b.step (second.xLeft[k], second.xRight[k]);
    }

    a.store();
    b.store();
}

double OptoColorStage::fluxMeter() const noexcept
{
    return std::min (1.0, std::abs (core.magnetisation) / IronCore::saturation);
}
} // namespace jx::opto
