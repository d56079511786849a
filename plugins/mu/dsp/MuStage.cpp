#include "MuStage.h"

#include "MuSoftplus.h"
#include "shell/dsp/IronCorePair.h"
#include "shell/dsp/SimdPath.h"
#include "shell/dsp/FastMath.h"
#include "shell/dsp/UnitScatter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>

namespace jx::mu
{
namespace
{
constexpr double log2e = 1.4426950408889634;
constexpr double twoPi = 6.283185307179586;

// The core's reversible slope at rest: a small low band passes through it at about unity, so
// mainly its nonlinearity and hysteresis are added.
constexpr double coreRestSlope = 4354.084202950702;

// The diode's exponent per volt, and the rectifier's gain and 100 V ceiling in that scale.
constexpr double diodeScale = 10.0 / 0.6;
constexpr double rectToDiode = 8.4 * diodeScale;
constexpr double rectCeilingInDiode = 100.0 * diodeScale;

constexpr double tableLowVolts = -90.0;
constexpr double tableSpanVolts = 90.0;
constexpr double entriesPerVolt = (MuStage::tableSize - 1) / tableSpanVolts;

inline double fastExp (double h) noexcept
{
    return fastExp2 (std::clamp (h, -60.0, 60.0) * log2e);
}

inline double fastPow (double u, double p) noexcept
{
    return fastExp2 (fastLog2 (u) * p);
}

inline double onePoleCoefficient (double hz, double rate) noexcept
{
    return 1.0 - std::exp (-twoPi * hz / rate);
}
} // namespace

namespace
{
/** What a settling run starts from; the standard tube's table is implied. */
struct SettleKey
{
    double gridBias, imbalance, bypassCoefficient, cathodeResistance, cathodeOffset;
    long long steps;

    bool operator== (const SettleKey&) const = default;
};

struct SettleResult
{
    double cathodeVolts, differentialVolts, gridCurrent, difference;
};

/**
    The rest states of the last few settling runs. Every stage of every instance at one rate and
    bias settles to the same state, so an instance prepared like another one (a session of many,
    or the second slot of a processor) takes it from here instead of running seconds of tube
    time again. Used while preparing only, never while processing.
*/
class SettleCache
{
public:
    std::optional<SettleResult> find (const SettleKey& key)
    {
        const std::scoped_lock hold (lock);

        for (std::size_t i = 0; i < used; ++i)
            if (entries[i].first == key)
                return entries[i].second;

        return std::nullopt;
    }

    void store (const SettleKey& key, const SettleResult& result)
    {
        const std::scoped_lock hold (lock);
        entries[next] = { key, result };
        next = (next + 1) % entries.size();
        used = std::max (used, next == 0 ? entries.size() : next);
    }

private:
    std::mutex lock;
    std::array<std::pair<SettleKey, SettleResult>, 32> entries {};
    std::size_t used = 0, next = 0;
};

SettleCache& settleCache()
{
    static SettleCache cache;
    return cache;
}
} // namespace

//==============================================================================
void MuSidechain::loadTimeConstant (int position) noexcept
{
    timeConstantPosition = std::clamp (position, 1, 6);
    const auto& t = timeConstantTable[(std::size_t) (timeConstantPosition - 1)];
    c1 = t.c1;
    r1 = t.r1;
    r2 = t.r2;
    r3 = t.r3;
}

void MuSidechain::refreshWeights() noexcept
{
    // The six fields lie side by side, so the check is one comparison of their bytes.
    static_assert (offsetof (MuSidechain, sidechainDt) == offsetof (MuSidechain, c1) + 5 * sizeof (double));
    auto& w = weights;

    if (std::memcmp (w.formedFrom.data(), &c1, sizeof (w.formedFrom)) == 0)
        return;

    std::memcpy (w.formedFrom.data(), &c1, sizeof (w.formedFrom));

    // c1' = ((c2 g2 + current + c3 g3) k + c1) / ((g1 + g2 + g3) k + 1), and each reservoir
    // c' = (kn c1' + c) / (kn + 1), as products.
    const double g1 = 1.0 / r1;
    const double g2 = r2 > 0.0 ? 1.0 / r2 : 0.0;
    const double g3 = r3 > 0.0 ? 1.0 / r3 : 0.0;
    const double k = sidechainDt / c1;
    const double hold = 1.0 / ((g2 + g1 + g3) * k + 1.0);
    w.current = k * hold;
    w.fromC2 = g2 * k * hold;
    w.fromC3 = g3 * k * hold;
    w.keepC1 = hold;

    const double k2 = sidechainDt / 8.0e-6 * g2;
    const double k3 = sidechainDt / 2.0e-5 * g3;
    w.c2Fill = k2 / (k2 + 1.0);
    w.c2Keep = 1.0 / (k2 + 1.0);
    w.c3Fill = k3 / (k3 + 1.0);
    w.c3Keep = 1.0 / (k3 + 1.0);
}

//==============================================================================
double MuStage::tubeCurrent (double plateVolts, double gridCathodeVolts) const noexcept
{
    if (plateVolts <= 0.0)
        return 0.0;

    const double gridTerm = fastPow (std::max (1.0e-9, gridOffset - gridSlope * gridCathodeVolts), gridExponent);
    const double cutoff = fastExp (plateCoefficient * plateVolts - gridCoefficient * gridCathodeVolts) + cutoffFloor;
    return perveance * fastPow (plateVolts, plateExponent) / (gridTerm * cutoff);
}

bool MuStage::hasDefaultTubeConstants() const noexcept
{
    const MuStage reference;
    const auto same = [] (double a, double b) { return ! (a < b || b < a); };

    return same (perveance, reference.perveance) && same (plateExponent, reference.plateExponent)
        && same (gridOffset, reference.gridOffset) && same (gridSlope, reference.gridSlope)
        && same (gridExponent, reference.gridExponent) && same (cutoffFloor, reference.cutoffFloor)
        && same (plateCoefficient, reference.plateCoefficient) && same (gridCoefficient, reference.gridCoefficient)
        && same (supplyVolts, reference.supplyVolts) && same (plateLoad, reference.plateLoad);
}

namespace
{
// The load line I = I (B+ - I R, Vg) solved by bisection at each table voltage.
void fillPlateCurrentTable (const MuStage& tube, std::array<double, MuStage::tableSize>& table) noexcept
{
    for (int i = 0; i < MuStage::tableSize; ++i)
    {
        const double vg = i * tableSpanVolts * (1.0 / (MuStage::tableSize - 1)) + tableLowVolts;
        double lo = 0.0;
        double hi = tube.supplyVolts / tube.plateLoad;

        for (int k = 0; k < 60; ++k)
        {
            const double e = (hi + lo) / 2.0;
            const double g = tube.tubeCurrent (tube.supplyVolts - e * tube.plateLoad, vg);

            if (e - g > 0.0)
                hi = e;
            else
                lo = e;
        }

        table[(std::size_t) i] = (hi + lo) / 2.0;
    }
}
} // namespace

void MuStage::buildPlateCurrentTable()
{
    // The table depends on the tube constants alone; every stage of every instance shares the
    // one built for the standard tube, so only the first preparation in a process pays for it.
    static const auto standard = []
    {
        std::array<double, tableSize> table {};
        fillPlateCurrentTable (MuStage(), table);
        return table;
    }();

    if (hasDefaultTubeConstants())
        plateCurrentTable = standard;
    else
        fillPlateCurrentTable (*this, plateCurrentTable);

    // The same differences the interpolation would form, formed once.
    for (std::size_t i = 0; i + 1 < tableSize; ++i)
        plateCurrentSteps[i] = plateCurrentTable[i + 1] - plateCurrentTable[i];

    plateCurrentSteps.back() = 0.0;
}

double MuStage::plateCurrent (double v) const noexcept
{
    // Written so that NaN reads the lower end entry.
    v = v > tableLowVolts ? (v < 0.0 ? v : 0.0) : tableLowVolts;

    const double p = (v - tableLowVolts) * entriesPerVolt;
    const int i = std::clamp ((int) p, 0, tableSize - 2);
    const double a = plateCurrentTable[(std::size_t) i];
    const double b = plateCurrentTable[(std::size_t) i + 1];
    return a + (b - a) * (p - i);
}

double MuStage::slope (double v) const noexcept
{
    return (plateCurrent (v + 0.05) - plateCurrent (v - 0.05)) / 0.1;
}

double MuStage::solveCathode (double v) const noexcept
{
    double r = cathodeOffset;

    for (int k = 0; k < 24; ++k)
        r = 0.5 * (r + cathodeOffset + cathodeResistance * plateCurrent (v - r));

    return r;
}

double MuStage::pushPull (double s, double u) noexcept
{
    const double h = differentialVolts * 0.5;
    const double r = cathodeVolts;
    // The control voltage comes last: it is the one the feedback loop waits for.
    const double va = u + (s - (h + r));
    const double vb = u - (s + (r - h));

    gridCurrent = (std::max (va + 0.7, 0.0) + std::max (vb + 0.7, 0.0)) * 1.0e-5;

    const double ia = plateCurrent (va) * (1.0 + imbalance * 0.5);
    const double ib = plateCurrent (vb) * (1.0 - imbalance * 0.5);

    cathodeVolts = r + 0.12 * ((ia + ib) * 0.5 * cathodeResistance + cathodeOffset - r);
    differentialVolts += ((ia - ib) * cathodeResistance - differentialVolts) * bypassCoefficient;
    return ia - ib;
}

//==============================================================================
double MuStage::prepare (double rate)
{
    tableRate = rate;
    buildPlateCurrentTable();

    const double rest = -7.2;
    const double gm = std::max (slope (rest - solveCathode (rest)), 1.0e-4);

    // The bypass capacitor against twice the cathode resistance in parallel with 1/gm.
    bypassTau = (2.0 * cathodeResistance / gm) / (1.0 / gm + cathodeResistance) * bypassCapacitance;
    bypassCoefficient = 1.0 - std::exp (-1.0 / (bypassTau * rate));

    cathodeVolts = solveCathode (rest);
    differentialVolts = 0.0;
    return cathodeVolts;
}

void MuStage::prepareForRate (double rate)
{
    processRate = rate;
    prepare (rate);
    sidechain.sidechainRate = rate;
    sidechain.sidechainDt = 1.0 / rate;

    sidechain.loadTimeConstant (sidechain.timeConstantPosition);
    sidechain.hpfCoefficient = sidechain.hpfHz > 0.0 ? onePoleCoefficient (sidechain.hpfHz, rate) : 0.0;
    sidechain.c1Volts = sidechain.c2Volts = sidechain.c3Volts = sidechain.hpfState = 0.0;

    gridBiasCoefficient = 1.0 - std::exp (-1.0 / (gridBiasTimeMs * 0.001 * rate));

    updateIron();
    settle();
}

void MuStage::updateIron() noexcept
{
    double x = ironValue;

    // Above unity the drive grows steeply, so the top of the control saturates the core.
    if ((float) x > 1.0f)
        x = x + 4.0 * (x - 1.0) * (x - 1.0) * (x - 1.0);

    ironAmount = std::max (x * ironBase, 1.0e-6);
    ironLowCoefficient = onePoleCoefficient (ironLowHz, processRate);
    dcCoefficient = onePoleCoefficient (dcHz, processRate);
}

void MuStage::settle()
{
    gridBias = gridBiasTarget;
    cathodeVolts = solveCathode (gridBias);
    differentialVolts = 0.0;
    sidechain.c1Volts = sidechain.c2Volts = sidechain.c3Volts = sidechain.hpfState = 0.0;
    controlVolts = gridBias;

    // Let the cathode bypass charge to its rest: many time constants of silent tube steps.
    const auto n = (long long) (std::max (bypassTau * 25.0, 0.04) * processRate);
    const SettleKey key { gridBias, imbalance, bypassCoefficient, cathodeResistance, cathodeOffset, n };
    const bool shareable = hasDefaultTubeConstants();
    double difference = 0.0;

    if (const auto known = shareable ? settleCache().find (key) : std::nullopt)
    {
        cathodeVolts = known->cathodeVolts;
        differentialVolts = known->differentialVolts;
        gridCurrent = known->gridCurrent;
        difference = known->difference;
    }
    else
    {
        for (long long i = 0; i < n; ++i)
        {
            const double cathode = cathodeVolts;
            const double differential = differentialVolts;
            difference = pushPull (0.0, gridBias);

            // The silent step depends on these two alone: once they repeat exactly, every
            // further step would give the same result.
            if (! (cathode < cathodeVolts || cathode > cathodeVolts || differential < differentialVolts
                   || differential > differentialVolts))
                break;
        }

        if (shareable)
            settleCache().store (key, { cathodeVolts, differentialVolts, gridCurrent, difference });
    }

    // Preset the low band, the core and the DC blocker to the constant difference current of
    // an unbalanced pair, so the output starts at 0.
    const double y = difference * plateLoad / 9.0;
    ironLowState = y;
    ironCore.lastField = y * ironAmount;
    ironCore.magnetisation = std::clamp (y * ironAmount * coreRestSlope, -IronCore::saturation, IronCore::saturation);
    dcState = y;

    updateSmallSignal();
}

void MuStage::updateSmallSignal() noexcept
{
    const double r = solveCathode (gridBias);
    gm0 = slope (gridBias - r);

    // The bypass impedance ratio at 1 kHz.
    const double k = std::sqrt ((bypassTau * twoPi * 1000.0) * (bypassTau * twoPi * 1000.0) + 1.0);
    smallSignalGain = gm0 * plateLoad / (1.0 + gm0 * cathodeResistance / k);
}

double MuStage::gainReductionDb() const noexcept
{
    const double v = controlVolts;
    const double s = slope (v - solveCathode (v));
    return 20.0 * std::log10 (std::max (s, 1.0e-12) / std::max (gm0, 1.0e-12));
}

//==============================================================================
void MuStage::advanceBias() noexcept
{
    if (! (gridBias < gridBiasTarget || gridBias > gridBiasTarget))
        return;

    gridBias += (gridBiasTarget - gridBias) * gridBiasCoefficient;

    const bool reached = std::abs (gridBiasTarget - gridBias) < 1.0e-4;

    if (reached)
        gridBias = gridBiasTarget;

    if (--resolveCountdown <= 0 || reached)
    {
        updateSmallSignal();
        resolveCountdown = 32;
    }
}

//==============================================================================
namespace
{
/** Everything a pair of stages reads but does not change while stepping, lane 0 the first
    stage, lane 1 the second. */
struct PairSettings
{
    const double* tableA;
    const double* tableB;
    const double* stepsA;
    const double* stepsB;
    DoublePair hpfCoefficient, thresholdBase, current, fromC2, fromC3, keepC1, c2Fill, c2Keep, c3Fill, c3Keep,
        imbalance, cathodeResistance, cathodeOffset, bypassCoefficient, plateLoad, ironLowCoefficient, lowKeep,
        ironAmount, coreScale, dcCoefficient, dcKeep, gridBias, sidechainFromCore, sidechainFromRest,
        sidechainFromFilter, ironToPosition, lowToPosition, sideA, sideB, controlFloor;
    PairMask filtered;
    bool anyFiltered;

    PairSettings (MuStage& a, MuStage& b) noexcept
    {
        a.sidechain.refreshWeights();
        b.sidechain.refreshWeights();
        const auto& sa = a.sidechain;
        const auto& sb = b.sidechain;
        const auto& wa = sa.weights;
        const auto& wb = sb.weights;

        tableA = a.plateCurrentTable.data();
        tableB = b.plateCurrentTable.data();
        stepsA = a.plateCurrentSteps.data();
        stepsB = b.plateCurrentSteps.data();
        hpfCoefficient = pairOf (sa.hpfCoefficient, sb.hpfCoefficient);
        filtered = hpfCoefficient > 0.0;
        anyFiltered = sa.hpfCoefficient > 0.0 || sb.hpfCoefficient > 0.0;
        thresholdBase = pairOf (sa.thresholdBase, sb.thresholdBase);
        current = pairOf (wa.current, wb.current);
        fromC2 = pairOf (wa.fromC2, wb.fromC2);
        fromC3 = pairOf (wa.fromC3, wb.fromC3);
        keepC1 = pairOf (wa.keepC1, wb.keepC1);
        c2Fill = pairOf (wa.c2Fill, wb.c2Fill);
        c2Keep = pairOf (wa.c2Keep, wb.c2Keep);
        c3Fill = pairOf (wa.c3Fill, wb.c3Fill);
        c3Keep = pairOf (wa.c3Keep, wb.c3Keep);
        imbalance = pairOf (a.imbalance, b.imbalance);
        controlFloor = pairOf (-a.supplyVolts, -b.supplyVolts);
        cathodeResistance = pairOf (a.cathodeResistance, b.cathodeResistance);
        cathodeOffset = pairOf (a.cathodeOffset, b.cathodeOffset);
        bypassCoefficient = pairOf (a.bypassCoefficient, b.bypassCoefficient);
        plateLoad = pairOf (a.plateLoad, b.plateLoad);
        ironLowCoefficient = pairOf (a.ironLowCoefficient, b.ironLowCoefficient);
        lowKeep = 1.0 - ironLowCoefficient;
        ironAmount = pairOf (a.ironAmount, b.ironAmount);
        coreScale = 1.0 / (ironAmount * coreRestSlope);
        dcCoefficient = pairOf (a.dcCoefficient, b.dcCoefficient);
        dcKeep = 1.0 - dcCoefficient;
        gridBias = pairOf (a.gridBias, b.gridBias);

        // The sidechain hears the output less its high-pass state, (out - hpf) (1 - k), at four
        // times its scale; out = (M coreScale + beside) dcKeep, so the core's magnetisation
        // takes one product and one sum to reach it.
        const DoublePair scale = pairOf (sa.inputScale, sb.inputScale) * pairOf (sa.sidechainGain, sb.sidechainGain) * 4.0;
        const DoublePair heard = filtered ? scale * (1.0 - hpfCoefficient) : scale;
        sidechainFromRest = dcKeep * heard;
        sidechainFromCore = coreScale * sidechainFromRest;
        sidechainFromFilter = filtered ? heard : splat (0.0);

        sideA = 1.0 + imbalance * 0.5;
        sideB = 1.0 - imbalance * 0.5;
        ironToPosition = ironAmount * IronCorePair::fieldToPosition;
        lowToPosition = lowKeep * ironAmount * IronCorePair::fieldToPosition;
    }
};

/** What a pair of stages changes from sample to sample, held in registers between them. */
struct PairState
{
    DoublePair hpf, c1, c2, c3, cathode, differential, gridCurrent, low, dc, control;
    IronCorePair core;

    PairState (const MuStage& a, const MuStage& b) noexcept
        : hpf (pairOf (a.sidechain.hpfState, b.sidechain.hpfState)),
          c1 (pairOf (a.sidechain.c1Volts, b.sidechain.c1Volts)),
          c2 (pairOf (a.sidechain.c2Volts, b.sidechain.c2Volts)),
          c3 (pairOf (a.sidechain.c3Volts, b.sidechain.c3Volts)),
          cathode (pairOf (a.cathodeVolts, b.cathodeVolts)),
          differential (pairOf (a.differentialVolts, b.differentialVolts)),
          gridCurrent (pairOf (a.gridCurrent, b.gridCurrent)),
          low (pairOf (a.ironLowState, b.ironLowState)),
          dc (pairOf (a.dcState, b.dcState)),
          control (pairOf (a.controlVolts, b.controlVolts)),
          core (IronCorePair::of (a.ironCore, b.ironCore))
    {
    }

    void storeTo (MuStage& a, MuStage& b, DoublePair supplyTrim) const noexcept
    {
        a.sidechain.hpfState = hpf[0];
        b.sidechain.hpfState = hpf[1];
        a.sidechain.c1Volts = c1[0];
        b.sidechain.c1Volts = c1[1];
        a.sidechain.c2Volts = c2[0];
        b.sidechain.c2Volts = c2[1];
        a.sidechain.c3Volts = c3[0];
        b.sidechain.c3Volts = c3[1];
        a.sidechain.supplyTrim = supplyTrim[0];
        b.sidechain.supplyTrim = supplyTrim[1];
        a.cathodeVolts = cathode[0];
        b.cathodeVolts = cathode[1];
        a.differentialVolts = differential[0];
        b.differentialVolts = differential[1];
        a.gridCurrent = gridCurrent[0];
        b.gridCurrent = gridCurrent[1];
        a.ironLowState = low[0];
        b.ironLowState = low[1];
        a.dcState = dc[0];
        b.dcState = dc[1];
        a.controlVolts = control[0];
        b.controlVolts = control[1];
        core.store (a.ironCore, b.ironCore);
    }
};

/** MuStage::plateCurrent, lane by lane, at table position p = (v + 90) entriesPerVolt. */
[[gnu::always_inline]] inline DoublePair plateCurrentAtPair (const PairSettings& k, DoublePair p) noexcept
{
    p = pickGreater (pickLess (splat (MuStage::tableSize - 1.0), p), splat (0.0));   // NaN reads the lower end

    const int i = (int) p[0];
    const int j = (int) p[1];
    const DoublePair low = pairOf (k.tableA[i], k.tableB[j]);
    const DoublePair step = pairOf (k.stepsA[i], k.stepsB[j]);
    return low + step * (p - pairOf ((double) i, (double) j));
}

/** A value known to be 0 or positive with the sign of s: one instruction after it arrives. */
[[gnu::always_inline]] inline DoublePair withSignOf (DoublePair nonNegative, DoublePair s) noexcept
{
    return (DoublePair) ((PairMask) nonNegative | ((PairMask) s & std::numeric_limits<std::int64_t>::min()));
}

/** What one sample's input and supply trim d give the step: nothing of it waits for the
    stages' state, so a run forms it for many samples before stepping them. */
struct SampleDrive
{
    DoublePair signal, toOutput, toLow, toDrive, toCoreA, toCoreB, threshold4;

    [[gnu::always_inline]] SampleDrive (const PairSettings& k, DoublePair x, DoublePair d) noexcept
    {
        // Far beyond any grid swing the tubes can answer; keeps a broken sample (NaN reads 0)
        // from poisoning the timing network for good.
        x = x > -1.0e6 ? (x < 1.0e6 ? x : splat (1.0e6)) : (x <= -1.0e6 ? splat (-1.0e6) : splat (0.0));
        signal = x * 4.5 / d;
        toOutput = k.plateLoad / 9.0 * d;
        toLow = toOutput * k.ironLowCoefficient;
        toDrive = toLow * k.ironAmount;
        const DoublePair toCore = toLow * k.ironToPosition;
        toCoreA = k.sideA * toCore;
        toCoreB = k.sideB * toCore;
        threshold4 = (k.thresholdBase + 0.1) * 12.2 * d * 4.0;
    }

    SampleDrive() = default;
};

/** One sample of two stages side by side (process() runs it with one stage in both lanes),
    with the bias taken as settled (the caller advances it); s holds what the sample's input and
    supply give. Returns the outputs. Inlined into the run, so the state never leaves the
    registers between samples. */
[[gnu::always_inline]] inline DoublePair stepPair (PairState& z, const PairSettings& k, const SampleDrive& s) noexcept
{
    // The tubes.
    const DoublePair signal = s.signal;

    const DoublePair h = z.differential * 0.5;
    const DoublePair r = z.cathode;
    const DoublePair va = z.control + (signal - (h + r));
    const DoublePair vb = z.control - (signal + (r - h));
    z.gridCurrent = (pairMax (va + 0.7, splat (0.0)) + pairMax (vb + 0.7, splat (0.0))) * 1.0e-5;

    // The grids' table positions: the control voltage takes one product and one sum to them.
    const DoublePair pa = z.control * entriesPerVolt + (signal - (h + r) - tableLowVolts) * entriesPerVolt;
    const DoublePair pb = z.control * entriesPerVolt - (signal + (r - h) + tableLowVolts) * entriesPerVolt;
    const DoublePair plateA = plateCurrentAtPair (k, pa);
    const DoublePair plateB = plateCurrentAtPair (k, pb);
    const DoublePair ia = plateA * k.sideA;
    const DoublePair ib = plateB * k.sideB;
    z.cathode = r + 0.12 * ((ia + ib) * 0.5 * k.cathodeResistance + k.cathodeOffset - r);
    z.differential += ((ia - ib) * k.cathodeResistance - z.differential) * k.bypassCoefficient;

    const DoublePair difference = ia - ib;
    const DoublePair coreDrive = difference * s.toDrive + z.low * (k.lowKeep * k.ironAmount);

    // The core's effective field, (drive + alpha M) / a, in table entries straight from the
    // plate currents, with the sides' imbalance inside the products.
    const DoublePair corePosition = (plateA * s.toCoreA + (z.low * k.lowToPosition + z.core.magnetisation * IronCorePair::magnetisationToPosition))
                                  - plateB * s.toCoreB;
    z.low = difference * s.toLow + z.low * k.lowKeep;
    const DoublePair y = difference * s.toOutput;

    // The core and the DC blocker: out = o - dc' = (o - dc) (1 - k), the part without the
    // core formed while the core steps.
    const DoublePair beside = y - z.low - z.dc;
    const DoublePair magnetisation = z.core.stepAt (corePosition, coreDrive);
    const DoublePair e = magnetisation * k.coreScale + beside;
    z.dc += e * k.dcCoefficient;
    const DoublePair out = e * k.dcKeep;

    // The sidechain, written for a short chain from the core to the control voltage: everything
    // that does not wait for the core is formed beside it.
    const DoublePair rest = beside * k.sidechainFromRest;
    const DoublePair heard = k.anyFiltered ? rest - z.hpf * k.sidechainFromFilter : rest;
    const DoublePair u4 = pairAbs (magnetisation * k.sidechainFromCore + heard);

    if (k.anyFiltered)
        z.hpf = k.filtered ? z.hpf + (out - z.hpf) * k.hpfCoefficient : z.hpf;

    // softplus (x - t) - softplus (-x - t) is odd in x: a soft dead zone of half-width t, taken
    // at |x| with both exponential tails read at once, at four times its voltages (exact).
    const DoublePair t4 = s.threshold4;
    const DoublePair w4 = u4 - t4;

    // A soft diode with its knee 0.6 V above C1, read at its table position: the rectified
    // voltage (x 8.4, at most 100 V) less the C1 term, in the diode's scale. The tails come
    // scaled into that scale, so their parts are summed as they arrive.
    constexpr double positionScale = softplus_detail::diodePositionsPerUnit;
    const DoublePair fromC1 = z.c1 * (diodeScale * positionScale) + (10.0 + softplus_detail::diodeLowEnd) * positionScale;
    const DoublePair linear = pickGreater (w4, splat (0.0)) * (0.25 * softplus_detail::rectifierToDiodePosition) - fromC1;
    const auto near = rectifierTailPartsOfFourfold (pairAbs (w4));
    const auto far = rectifierTailPartsOfFourfold (u4 + t4);
    const DoublePair diodePosition = ((linear + near.early) - far.early) + (near.late - far.late);

    // The rectifier's ceiling and the table's ends; NaN reads the lower end.
    constexpr double positionEnd = softplus_detail::lastPositionBefore<softplus_detail::diodeSegmentCount>;
    const DoublePair upper = pickLess (splat (positionEnd), rectCeilingInDiode * positionScale - fromC1);
    const DoublePair held = pickGreater (pickLess (upper, diodePosition), splat (0.0));
    const DoublePair charge = diodeCurrentAtPositionPair (held) * k.current;

    // Implicit Euler: stable for every time constant at every rate. The reservoirs' weights
    // are 0 and 1 when they are not connected.
    const DoublePair kept = z.gridCurrent * k.current + (z.c2 * k.fromC2 + z.c3 * k.fromC3 + z.c1 * k.keepC1);

    // No voltage in the stage lies further below ground than its supply lies above it. Grids
    // driven past any real swing (a burst tens of dB over full scale) would otherwise charge
    // C1 through their current to hundreds of volts and hold the tubes cut off for seconds
    // after the burst has gone. Inside the rails the control voltage is formed as before, bit
    // for bit.
    z.control = pickGreater ((k.gridBias - kept) - charge, k.controlFloor);
    z.c1 = pickLess (charge + kept, k.gridBias - k.controlFloor);
    z.c2 = z.c1 * k.c2Fill + z.c2 * k.c2Keep;
    z.c3 = z.c1 * k.c3Fill + z.c3 * k.c3Keep;
    return out;
}

inline DoublePair supplyTrimPair (DoublePair supplyFactor) noexcept
{
    // A sagging supply lowers the headroom of the plates and the sidechain's threshold alike.
    return pairMax (railShare (supplyFactor, (double) 0.8f), splat (0.05));
}
} // namespace

double MuStage::process (double x) noexcept
{
    // Both lanes of the pair step on this stage: one formula for every path.
    advanceBias();
    const PairSettings settings (*this, *this);
    PairState state (*this, *this);
    const DoublePair d = supplyTrimPair (splat (supplyFactor));
    const DoublePair out = stepPair (state, settings, SampleDrive (settings, splat (x), d));
    state.storeTo (*this, *this, d);
    return out[0];
}

DoublePair MuStage::processPair (MuStage& a, MuStage& b, double xa, double xb) noexcept
{
    a.advanceBias();
    b.advanceBias();

    const PairSettings settings (a, b);
    PairState state (a, b);
    const DoublePair d = supplyTrimPair (pairOf (a.supplyFactor, b.supplyFactor));
    const DoublePair out = stepPair (state, settings, SampleDrive (settings, pairOf (xa, xb), d));
    state.storeTo (a, b, d);
    return out;
}

bool MuStage::biasSettled() const noexcept
{
    return ! (gridBias < gridBiasTarget || gridBias > gridBiasTarget);
}

namespace
{
struct PairRun
{
    MuStage& a;
    MuStage& b;
    const DoublePair* in;
    DoublePair* out;
    DoublePair* gainsBefore;
    const double* supplyFactors;
    int numSamples;
    bool linked;
};

[[gnu::always_inline]] inline DoublePair runPair (const PairRun& run) noexcept
{
    // Nothing the loop reads changes but the grid bias while it glides, so the settings are
    // gathered once and the state stays in registers. What the input and the supply give each
    // sample is formed ahead, a block at a time: the loop is one long chain per sample, and the
    // fewer instructions it holds, the sooner the next sample's can start.
    constexpr int blockSize = 64;
    auto& a = run.a;
    auto& b = run.b;
    const bool alone = &a == &b;
    PairSettings settings (a, b);
    PairState state (a, b);
    DoublePair peakGrid = splat (0.0);
    DoublePair gains = pairOf (a.smallSignalGain, b.smallSignalGain);
    bool gliding = ! (a.biasSettled() && b.biasSettled());
    std::array<SampleDrive, blockSize> drives;

    for (int start = 0; start < run.numSamples; start += blockSize)
    {
        const int n = std::min (blockSize, run.numSamples - start);
        const DoublePair* in = run.in + start;
        DoublePair* out = run.out + start;

        for (int i = 0; i < n; ++i)
            drives[(std::size_t) i] = SampleDrive (settings, in[i], supplyTrimPair (splat (run.supplyFactors[start + i])));

        for (int i = 0; i < n; ++i)
        {
            if (gliding)
            {
                gains = pairOf (a.smallSignalGain, b.smallSignalGain);
                a.advanceBias();

                if (! alone)
                    b.advanceBias();

                settings.gridBias = pairOf (a.gridBias, b.gridBias);
                gliding = ! (a.biasSettled() && b.biasSettled());
            }
            else
            {
                // Also picks up the last refresh of a glide that has just ended.
                gains = pairOf (a.smallSignalGain, b.smallSignalGain);
            }

            if (run.gainsBefore != nullptr)
                run.gainsBefore[start + i] = gains;

            out[i] = stepPair (state, settings, drives[(std::size_t) i]);
            peakGrid = pairMax (peakGrid, state.gridCurrent);

            if (run.linked)
                state.control = splat (std::min (state.control[0], state.control[1]));
        }
    }

    if (run.numSamples > 0)
    {
        const double lastSupply = run.supplyFactors[run.numSamples - 1];
        state.storeTo (a, b, supplyTrimPair (splat (lastSupply)));
        a.supplyFactor = b.supplyFactor = lastSupply;
    }

    return peakGrid;
}

DoublePair runPairBaseline (const PairRun& run) noexcept
{
    return runPair (run);
}

#if JX_SIMD_AVX2
// The same operations in the three-operand encoding: fewer register copies and spills on a loop
// that is all one chain. No fused multiply-add, so every lane rounds as in the baseline.
[[gnu::target ("avx2")]] DoublePair runPairAvx2 (const PairRun& run) noexcept
{
    return runPair (run);
}
#endif
} // namespace

DoublePair MuStage::processPairRun (MuStage& a, MuStage& b, const DoublePair* in, DoublePair* out,
                                    DoublePair* gainsBefore, const double* supplyFactors, int numSamples,
                                    bool linked, SimdPath path) noexcept
{
    const PairRun run { a, b, in, out, gainsBefore, supplyFactors, numSamples, linked };

#if JX_SIMD_AVX2
    if (path == SimdPath::avx2 && runsSimdPath (path))
        return runPairAvx2 (run);
#endif

    (void) path;
    return runPairBaseline (run);
}
} // namespace jx::mu
