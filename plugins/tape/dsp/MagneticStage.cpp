#include "MagneticStage.h"

#include <cmath>
#include <limits>
#include <numbers>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace jx::tape
{
namespace
{
constexpr double pi = std::numbers::pi;

double besselI0 (double x)
{
    // Power series; stops once a term no longer moves the sum.
    double sum = 1.0, term = 1.0;
    const double quarter = x * x / 4.0;
    for (int k = 1; k <= 31; ++k)
    {
        term *= quarter / ((double) k * (double) k);
        sum += term;
        if (term < 1.0e-14 * sum)
            break;
    }
    return sum;
}

double sinc (double y)
{
    const double a = pi * y;
    return std::abs (a) < 1.0e-9 ? 1.0 : std::sin (a) / a;
}

inline double clampField (double v) noexcept { return std::clamp (v, -3.0, 3.0); }
inline double clampM (double v) noexcept { return std::clamp (v, -1.0, 1.0); }
} // namespace

int oversamplingFactor (double hostRate, bool highQuality) noexcept
{
    const int hq = hostRate <= 50000.0 ? 16 : hostRate <= 100000.0 ? 8 : hostRate <= 200000.0 ? 4 : 2;
    return highQuality ? hq : hq / 2;
}

double biasFrequency (double hostRate, double oversampledRate) noexcept
{
    const double c = std::max (1.0, std::ceil (90000.0 / hostRate - 0.05));
    const double d = std::floor (0.35 * oversampledRate / hostRate);
    const double multiple = d >= 1.0 ? std::min (d, c) : 1.0;
    return hostRate * multiple;
}

int subStepsPerSample (double oversampledRate, double biasHz) noexcept
{
    const double perCycle = oversampledRate / biasHz;
    return perCycle >= 8.0 ? 1 : (int) std::ceil (8.0 / perCycle);
}

void MagneticStage::design (double rate)
{
    hostRate = rate;
    simdPath = widestSimdPath();
    for (int index = 0; index < factorCount; ++index)
    {
        const int factor = 1 << index;
        auto& set = sets[(size_t) index];
        const double oversampled = factor * rate;
        set.subSteps = subStepsPerSample (oversampled, biasFrequency (rate, oversampled));
        const double solverRate = set.subSteps * oversampled;

        // Anti-alias pair: 4th-order Butterworth as two sections.
        const double fc = std::clamp (std::min (0.58 * rate, 27000.0), 5.0, 0.48 * solverRate);
        const double w = 2.0 * pi * fc / solverRate;
        const double cw = std::cos (w), sw = std::sin (w);
        const double qs[2] { 1.0823922, 2.61312592 };
        for (int s = 0; s < 2; ++s)
        {
            const double al = sw / qs[s];
            const double n = 1.0 + al;
            set.filter[(size_t) s] = { (1.0 - cw) / 2.0 / n, (1.0 - cw) / n, (1.0 - cw) / 2.0 / n, -2.0 * cw / n,
                                       (1.0 - al) / n };
        }

        // Decimation low-pass: 10th-order inverse Chebyshev, five sections.
        const double u = std::min (std::max (0.53 * rate, rate - 20000.0), 30000.0);
        const double p = std::min (0.85 * u, 22000.0);
        const double eps2 = 0.023293;
        const double ch = std::cosh (10.0 * std::acosh (u / p));
        const double as = std::min (10.0 * std::log10 (1.0 + eps2 * ch * ch), 60.0);
        const double big = std::sqrt (std::pow (10.0, as / 10.0) - 1.0);
        const double c = std::asinh (big);
        const double v = std::sinh (c / 10.0), f = std::cosh (c / 10.0);
        const double e = std::tan (std::min (0.49 * solverRate, u) * pi / solverRate);
        for (int i = 0; i < 5; ++i)
        {
            const double t = (2 * i + 1) * pi / 20.0;
            const double z = e / std::cos (t);
            const double g = -v * std::sin (t);
            const double d = g * g + (f * std::cos (t)) * (f * std::cos (t));
            const double pp = e * e / d;
            const double jz = pp / (z * z);
            const double g2 = -2.0 * e * g / d;
            const double k = g2 + 1.0 + pp;
            const double b0 = jz * (z * z + 1.0) / k;
            set.filter[(size_t) (2 + i)] = { b0, (2.0 * z * z - 2.0) * jz / k, b0, (2.0 * pp - 2.0) / k,
                                             (1.0 - g2 + pp) / k };
        }

        // Interpolator: Kaiser-windowed sinc per phase, each phase at unit DC gain.
        const double i0Beta = besselI0 (6.0);
        for (int j = 1; j <= factor; ++j)
        {
            auto& phase = set.kernel[(size_t) (j - 1)];
            double sum = 0.0;
            for (int k = 0; k < taps; ++k)
            {
                const double x = k - 8.0 + (double) j / factor;
                const double window = std::abs (x) < 8.0 ? besselI0 (6.0 * std::sqrt (1.0 - (x / 8.0) * (x / 8.0))) / i0Beta
                                                         : 0.0;
                phase[(size_t) k] = 0.94 * sinc (0.94 * x) * window;
                sum += phase[(size_t) k];
            }
            for (auto& tap : phase)
                tap /= sum;
        }
    }
    dcCoefficient = 1.0 - std::exp (-2.0 * pi * std::min (5.0, 0.49 * rate) / rate);
    clear();
    measuredDelay = measureLinearDelay (oversamplingFactor (rate, true));
}

void MagneticStage::clear() noexcept
{
    m = h = y = previous = dc = 0.0;
    history.fill (0.0);
    for (auto& s : state)
        s = { 0.0, 0.0 };
}

double MagneticStage::measureLinearDelay (int factor)
{
    // The impulse response of the interpolator and filters alone (field passed straight through
    // as magnetisation); its centroid is the low-frequency group delay.
    MagneticStage probe = *this;
    probe.clear();
    const auto& set = sets[(size_t) factorIndex (factor)];
    double weighted = 0.0, total = 0.0;
    for (int n = 0; n < 256; ++n)
    {
        std::copy_backward (probe.history.begin(), probe.history.end() - 1, probe.history.end());
        probe.history[0] = n == 0 ? 1.0 : 0.0;
        double out = 0.0;
        for (int i = 0; i < factor; ++i)
        {
            double f = 0.0;
            for (int k = 0; k < taps; ++k)
                f += set.kernel[(size_t) i][(size_t) k] * probe.history[(size_t) k];
            for (int j = 1; j <= set.subSteps; ++j)
                out = probe.filterMagnetisation (set, probe.previous + (double) j / set.subSteps * (f - probe.previous));
            probe.previous = f;
        }
        weighted += n * out;
        total += out;
    }
    return std::abs (total) > 1.0e-12 ? weighted / total : 0.0;
}

[[gnu::always_inline]] inline double MagneticStage::filterMagnetisation (const FactorSet& set, double input) noexcept
{
    double v = input;
    for (int s = 0; s < sections; ++s)
    {
        const auto& q = set.filter[(size_t) s];
        auto& z = state[(size_t) s];
        const double out = q.b0 * v + z[0];
        z[0] = q.b1 * v - q.a1 * out + z[1];
        z[1] = q.b2 * v - q.a2 * out;
        v = out;
    }
    return v;
}

namespace
{
inline double drivenField (double v, double bias, double drive, double asymmetry) noexcept
{
    return clampField ((std::abs (v) * v * asymmetry + v) * drive + bias);
}
} // namespace

namespace
{
/** A stock's constants folded for the solver: the Langevin argument in table steps is
    h x fieldScale + m x couplingScale, so the field's part is known before the chain needs it. */
struct SlopeConstants
{
    double fieldScale, couplingScale, stepsToArgument, argumentToSteps;
    double pinning, alpha, reversible, coupledReversible, irreversibleShare;

    explicit SlopeConstants (const TapeStock& s) noexcept
        : fieldScale (s.inverseA * LangevinTables::stepsPerUnit),
          couplingScale (s.alpha * s.inverseA * LangevinTables::stepsPerUnit),
          stepsToArgument (1.0 / LangevinTables::stepsPerUnit),
          argumentToSteps (LangevinTables::stepsPerUnit),
          pinning ((1.0 - s.c) * s.k),
          alpha (s.alpha),
          reversible (s.c * s.inverseA),
          coupledReversible (s.c * s.alpha * s.inverseA),
          irreversibleShare (1.0 - s.c)
    {
    }
};

// The slope from the field's share of the argument (in table steps). Written without
// data-dependent branches: the direction flips every half bias cycle, so branches here would be
// mispredicted constantly; inlined so the two channels' chains overlap.
[[gnu::always_inline]] inline double slopeOf (const LangevinTables& tables, double fieldSteps, double magnetisation,
                                             double direction, const SlopeConstants& k) noexcept
{
    const double steps = fieldSteps + k.couplingScale * magnetisation;
    const double q = std::abs (steps);
    const bool inside = q < (double) LangevinTables::size;
    const int i = std::min ((int) q, LangevinTables::size - 1);
    const double f = q - (double) i;
    const auto& e = tables.entries[(size_t) i];
    const double x = std::max (q, (double) LangevinTables::size) * k.stepsToArgument;
    const double lx = std::copysign (inside ? e.value + e.valueStep * f : 1.0 - 1.0 / x, steps);
    const double lpx = inside ? e.slope + e.slopeStep * f : 1.0 / (x * x);

    const double dm = lx - magnetisation;
    double den = k.pinning * direction - k.alpha * dm;
    const double sign = den > 0.0 ? 1.0 : (den < 0.0 ? -1.0 : direction);
    den = std::abs (den) < 1.0e-7 ? sign * 1.0e-7 : den;
    const double reversibleBase = std::max (1.0 - k.coupledReversible * lpx, 1.0e-6);
    const double irreversible = dm * direction > 0.0 ? k.irreversibleShare * dm : 0.0;
    const double slope = (k.reversible * lpx * den + irreversible) / (reversibleBase * den);
    return slope >= 0.0 ? std::min (slope, 80.0) : 0.0;   // NaN and negative slopes give 0
}

// One RK4 step of (h, m) toward a new field; a change below 1e-15 leaves both alone.
[[gnu::always_inline]] inline void rk4 (const LangevinTables& tables, double& h, double& m, double target,
                                        const SlopeConstants& k) noexcept
{
    const double hn = clampField (target);
    const double dh = hn - h;
    const double direction = dh > 0.0 ? 1.0 : -1.0;
    const double half = h + dh * 0.5;
    const double fromSteps = h * k.fieldScale, halfSteps = half * k.fieldScale, toSteps = hn * k.fieldScale;
    const double halfStep = dh * 0.5;
    const double k1 = slopeOf (tables, fromSteps, m, direction, k);
    const double k2 = slopeOf (tables, halfSteps, clampM (m + k1 * halfStep), direction, k);
    const double k3 = slopeOf (tables, halfSteps, clampM (m + k2 * halfStep), direction, k);
    const double k4 = slopeOf (tables, toSteps, clampM (m + k3 * dh), direction, k);
    const bool moves = std::abs (dh) >= 1.0e-15;
    m = moves ? clampM (m + dh * (k1 + 2.0 * k2 + 2.0 * k3 + k4) / 6.0) : m;
    h = moves ? hn : h;
}

// The two channels in the lanes of one vector: the same instructions step both solvers.
typedef double Pair __attribute__ ((vector_size (16)));

[[gnu::always_inline]] inline Pair splat (double v) noexcept { return Pair { v, v }; }
[[gnu::always_inline]] inline Pair loadPair (const double* p) noexcept
{
    Pair v;
    __builtin_memcpy (&v, p, sizeof (v));
    return v;
}
// Min, max and abs as single instructions where there are some: a compare and blend each would
// lengthen the solver's chain by a few cycles at every hold. Same lanes win as in the plain forms
// (the second operand for NaN).
#if defined(__SSE2__)
[[gnu::always_inline]] inline Pair pairMin (Pair a, Pair b) noexcept { return (Pair) _mm_min_pd ((__m128d) a, (__m128d) b); }
[[gnu::always_inline]] inline Pair pairMax (Pair a, Pair b) noexcept { return (Pair) _mm_max_pd ((__m128d) a, (__m128d) b); }
#else
[[gnu::always_inline]] inline Pair pairMin (Pair a, Pair b) noexcept { return a < b ? a : b; }
[[gnu::always_inline]] inline Pair pairMax (Pair a, Pair b) noexcept { return a > b ? a : b; }
#endif
[[gnu::always_inline]] inline Pair pairAbs (Pair v) noexcept
{
    typedef long long Bits __attribute__ ((vector_size (16)));
    return (Pair) ((Bits) v & std::numeric_limits<long long>::max());
}
[[gnu::always_inline]] inline Pair pairWithSignOf (Pair magnitude, Pair sign) noexcept
{
    typedef long long Bits __attribute__ ((vector_size (16)));
    return (Pair) ((Bits) magnitude | ((Bits) sign & std::numeric_limits<long long>::min()));
}
[[gnu::always_inline]] inline Pair clampPairM (Pair v) noexcept { return pairMin (pairMax (v, splat (-1.0)), splat (1.0)); }

// The slope at one stage point: `steps` is the Langevin argument in table steps and `pinned` the
// stage's share of the denominator (pinning x direction + alpha x m), both formed off the chain.
struct Slope
{
    Pair raw, held;   // the quotient, and the same held to 0..80 (0 for NaN)
};

[[gnu::always_inline]] inline Slope slopePair (const LangevinTables& tables, Pair steps, Pair m, Pair pinned,
                                               Pair direction, const SlopeConstants& k) noexcept
{
    const Pair q = pairAbs (steps);
    const auto inside = q < (double) LangevinTables::size;
    const int i0 = std::min ((int) q[0], LangevinTables::size - 1);
    const int i1 = std::min ((int) q[1], LangevinTables::size - 1);
    const Pair f = q - Pair { (double) i0, (double) i1 };
    const Pair reciprocal = k.argumentToSteps / pairMax (q, splat ((double) LangevinTables::size));   // 1/x past the table
    // Each lane's (value, slope) at x_i and x_i+1; the step is the same difference the wide table stores.
    const Pair at0 = loadPair (tables.packed.data() + 2 * i0), next0 = loadPair (tables.packed.data() + 2 * i0 + 2);
    const Pair at1 = loadPair (tables.packed.data() + 2 * i1), next1 = loadPair (tables.packed.data() + 2 * i1 + 2);
    const Pair lane0 = at0 + (next0 - at0) * f[0];
    const Pair lane1 = at1 + (next1 - at1) * f[1];
    const Pair tableValue { lane0[0], lane1[0] };
    const Pair tableSlope { lane0[1], lane1[1] };
    const Pair magnitude = inside ? tableValue : 1.0 - reciprocal;
    const Pair lpx = inside ? tableSlope : reciprocal * reciprocal;
    const auto negative = steps < 0.0;
    const Pair lx = negative ? -magnitude : magnitude;

    // The denominator from the magnitude with the argument's sign already in alpha, so the chain
    // skips the sign flip; held to at least 1e-7 in size, with the direction's sign when exactly 0.
    const Pair dm = lx - m;
    Pair den = pinned - (negative ? splat (-k.alpha) : splat (k.alpha)) * magnitude;
    den = pairWithSignOf (pairMax (splat (1.0e-7), pairAbs (den)), den == 0.0 ? direction : den);
    const Pair reversibleBase = pairMax (1.0 - k.coupledReversible * lpx, splat (1.0e-6));
    const Pair irreversible = dm * direction > 0.0 ? k.irreversibleShare * dm : splat (0.0);
    const Pair slope = (k.reversible * lpx * den + irreversible) / (reversibleBase * den);
    return { slope, slope >= 0.0 ? pairMin (slope, splat (80.0)) : splat (0.0) };
}

// The next RK4 stage point, m + slope x step held to +-1. Its Langevin argument is formed straight
// from the slope rather than from the held m, so the solver's serial chain (slope, argument, table
// lookup, slope) is a few operations shorter.
struct StagePoint
{
    Pair m, steps;
};

struct StageGrid
{
    Pair base, baseSteps, stepSteps, lowest, highest;

    StageGrid (Pair m, Pair fieldSteps, Pair step, const SlopeConstants& k) noexcept
        : base (m), baseSteps (fieldSteps + k.couplingScale * m), stepSteps (k.couplingScale * step)
    {
        // The argument grows with m, so holding m to +-1 holds the argument between its values
        // there; holding the slope to 0..80 holds it between its values at those two slopes.
        // Both ranges contain baseSteps, so one clamp does both.
        const Pair atTop = baseSteps + 80.0 * stepSteps;
        lowest = pairMax (pairMin (baseSteps, atTop), fieldSteps - k.couplingScale);
        highest = pairMin (pairMax (baseSteps, atTop), fieldSteps + k.couplingScale);
    }

    [[gnu::always_inline]] StagePoint at (Slope slope, Pair step) const noexcept
    {
        const Pair unheld = baseSteps + slope.raw * stepSteps;
        return { clampPairM (base + slope.held * step), pairMin (pairMax (unheld, lowest), highest) };
    }
};

[[gnu::always_inline]] inline void rk4Pair (const LangevinTables& tables, Pair& h, Pair& m, Pair target,
                                            const SlopeConstants& k) noexcept
{
    const Pair hn = pairMin (pairMax (target, splat (-3.0)), splat (3.0));
    const Pair dh = hn - h;
    const Pair direction = dh > 0.0 ? splat (1.0) : splat (-1.0);
    const Pair pinning = k.pinning * direction;
    const Pair halfStep = dh * 0.5;
    const Pair fromSteps = h * k.fieldScale, halfSteps = (h + halfStep) * k.fieldScale, toSteps = hn * k.fieldScale;
    const StageGrid halfway (m, halfSteps, halfStep, k), whole (m, toSteps, dh, k);

    const Slope s1 = slopePair (tables, fromSteps + k.couplingScale * m, m, pinning + k.alpha * m, direction, k);
    const StagePoint p2 = halfway.at (s1, halfStep);
    const Slope s2 = slopePair (tables, p2.steps, p2.m, pinning + k.alpha * p2.m, direction, k);
    const StagePoint p3 = halfway.at (s2, halfStep);
    const Slope s3 = slopePair (tables, p3.steps, p3.m, pinning + k.alpha * p3.m, direction, k);
    const StagePoint p4 = whole.at (s3, dh);
    const Pair k1 = s1.held, k2 = s2.held, k3 = s3.held;
    const Pair k4 = slopePair (tables, p4.steps, p4.m, pinning + k.alpha * p4.m, direction, k).held;

    // m + dh (k1 + 2 k2 + 2 k3 + k4) / 6, with all but the last slope's share summed while k4 is computed.
    const Pair sixth = dh * (1.0 / 6.0);
    const Pair early = m + sixth * (k1 + 2.0 * k2 + 2.0 * k3);
    const auto moves = pairAbs (dh) >= 1.0e-15;
    m = moves ? clampPairM (early + sixth * k4) : m;
    h = moves ? hn : h;
}
} // namespace

double MagneticStage::jilesAthertonSlope (double field, double magnetisation, double direction,
                                         const TapeStock& stock) noexcept
{
    const SlopeConstants k (stock);
    return slopeOf (LangevinTables::get(), field * k.fieldScale, magnetisation, direction, k);
}

void MagneticStage::rk4Step (double target, const TapeStock& stock) noexcept
{
    rk4 (LangevinTables::get(), h, m, target, SlopeConstants (stock));
}


double MagneticStage::process (double x, const double* bias, int factor, int subSteps, const TapeStock& stock,
                               double drive, double asymmetry) noexcept
{
    std::copy_backward (history.begin(), history.end() - 1, history.end());
    history[0] = x;
    const auto& set = sets[(size_t) factorIndex (factor)];
    const auto& tables = LangevinTables::get();
    const SlopeConstants constants (stock);
    const double stepScale = 1.0 / subSteps;
    for (int i = 0; i < factor; ++i)
    {
        double f = 0.0;
        for (int k = 0; k < taps; ++k)
            f += set.kernel[(size_t) i][(size_t) k] * history[(size_t) k];
        for (int j = 1; j <= subSteps; ++j)
        {
            const double v = subSteps == 1 ? f : previous + j * stepScale * (f - previous);
            rk4 (tables, h, m, drivenField (v, bias[i * subSteps + j - 1], drive, asymmetry), constants);
            y = filterMagnetisation (set, m);
        }
        previous = f;
    }
    dc += (y - dc) * dcCoefficient;
    return (y - dc) * 2.18 * stock.output;
}

void MagneticStage::setSimdPath (SimdPath path) noexcept
{
    simdPath = runsSimdPath (path) ? path : SimdPath::baseline;
}

void MagneticStage::processPair (MagneticStage& left, MagneticStage& right, double& xl, double& xr,
                                 const double* bias, int factor, int subSteps, const TapeStock& stock, double drive,
                                 double asymmetryLeft, double asymmetryRight) noexcept
{
    if (left.simdPath == SimdPath::avx2)
        pairAvx2 (left, right, xl, xr, bias, factor, subSteps, stock, drive, asymmetryLeft, asymmetryRight);
    else
        pairOn (left, right, xl, xr, bias, factor, subSteps, stock, drive, asymmetryLeft, asymmetryRight);
}

// The same solver built for AVX2: without FMA every operation rounds as in the plain build, and
// the three-operand encoding and single-instruction blends shorten each sub-step.
#if JX_SIMD_AVX2
 #define JX_TAPE_AVX2 [[gnu::target ("avx2")]]
#else
 #define JX_TAPE_AVX2
#endif

JX_TAPE_AVX2 void MagneticStage::pairAvx2 (MagneticStage& left, MagneticStage& right, double& xl, double& xr,
                                           const double* bias, int factor, int subSteps, const TapeStock& stock,
                                           double drive, double asymmetryLeft, double asymmetryRight) noexcept
{
    pairOn (left, right, xl, xr, bias, factor, subSteps, stock, drive, asymmetryLeft, asymmetryRight);
}

[[gnu::always_inline]] inline void MagneticStage::pairOn (MagneticStage& left, MagneticStage& right, double& xl,
                                                           double& xr, const double* bias, int factor, int subSteps,
                                                           const TapeStock& stock, double drive, double asymmetryLeft,
                                                           double asymmetryRight) noexcept
{
    std::copy_backward (left.history.begin(), left.history.end() - 1, left.history.end());
    std::copy_backward (right.history.begin(), right.history.end() - 1, right.history.end());
    left.history[0] = xl;
    right.history[0] = xr;
    const auto& setL = left.sets[(size_t) factorIndex (factor)];
    const auto& setR = right.sets[(size_t) factorIndex (factor)];
    const auto& tables = LangevinTables::get();
    const SlopeConstants constants (stock);

    // Both channels' solver and filter states side by side for this sample.
    Pair h { left.h, right.h }, m { left.m, right.m }, y { left.y, right.y };
    std::array<Pair, sections> b0, b1, b2, a1, a2, z1, z2;
    for (size_t s = 0; s < (size_t) sections; ++s)
    {
        const auto& l = setL.filter[s];
        const auto& r = setR.filter[s];
        b0[s] = Pair { l.b0, r.b0 };
        b1[s] = Pair { l.b1, r.b1 };
        b2[s] = Pair { l.b2, r.b2 };
        a1[s] = Pair { l.a1, r.a1 };
        a2[s] = Pair { l.a2, r.a2 };
        z1[s] = Pair { left.state[s][0], right.state[s][0] };
        z2[s] = Pair { left.state[s][1], right.state[s][1] };
    }

    std::array<Pair, maxBiasBlock> trail;   // m after every sub-step of this host sample
    size_t count = 0;

    const Pair previousStart { left.previous, right.previous };
    Pair previous = previousStart;
    const Pair asymmetry { asymmetryLeft, asymmetryRight };
    const double stepScale = 1.0 / subSteps;
    for (int i = 0; i < factor; ++i)
    {
        Pair f {};
        for (int k = 0; k < taps; ++k)
            f += Pair { setL.kernel[(size_t) i][(size_t) k], setR.kernel[(size_t) i][(size_t) k] }
               * Pair { left.history[(size_t) k], right.history[(size_t) k] };
        for (int j = 1; j <= subSteps; ++j)
        {
            const double t = subSteps == 1 ? 1.0 : j * stepScale;
            const Pair v = previous + t * (f - previous);
            const Pair field = (pairAbs (v) * v * asymmetry + v) * drive + bias[i * subSteps + j - 1];
            rk4Pair (tables, h, m, pairMin (pairMax (field, splat (-3.0)), splat (3.0)), constants);
            trail[count++] = m;
        }
        previous = f;
    }

    // The low-pass runs over the sample's whole trail afterwards, one section at a time: the
    // solver's chain then has the processor to itself, and each section's coefficients and
    // state stay in registers.
    for (size_t s = 0; s < (size_t) sections; ++s)
        for (size_t n = 0; n < count; ++n)
        {
            const Pair u = trail[n];
            const Pair out = b0[s] * u + z1[s];
            z1[s] = b1[s] * u - a1[s] * out + z2[s];
            z2[s] = b2[s] * u - a2[s] * out;
            trail[n] = out;
        }
    y = trail[count - 1];

    left.h = h[0];
    right.h = h[1];
    left.m = m[0];
    right.m = m[1];
    left.y = y[0];
    right.y = y[1];
    left.previous = previous[0];
    right.previous = previous[1];
    for (size_t s = 0; s < (size_t) sections; ++s)
    {
        left.state[s] = { z1[s][0], z2[s][0] };
        right.state[s] = { z1[s][1], z2[s][1] };
    }
    left.dc += (left.y - left.dc) * left.dcCoefficient;
    right.dc += (right.y - right.dc) * right.dcCoefficient;
    xl = (left.y - left.dc) * 2.18 * stock.output;
    xr = (right.y - right.dc) * 2.18 * stock.output;
}
} // namespace jx::tape
