// Each lane must round exactly like the scalar stage: no fused multiply-add anywhere (the
// build targets baseline x86-64, and the AVX2 paths do not enable FMA). The wide vectors only
// pass between inlined functions: no calling convention is involved.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "plugins/vz/dsp/LineStageLanes.h"

#include "shell/dsp/DoublePair.h"
#include "shell/dsp/FastMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace jx::vz
{
namespace
{
using Cascade = LineStageLanes::Cascade;
using Run = LineStageLanes::Run;
using Block = LineStageLanes::Block;
constexpr int sections = AntiAliasCascade::sectionCount;
constexpr int phases = 4;   // the stage runs at four times the host rate
constexpr int maxLanes = LineStageLanes::maxLanes;

template <typename V>
[[gnu::always_inline]] inline V load (const double* p) noexcept
{
    V v;
    std::memcpy (&v, p, sizeof (V));
    return v;
}

template <typename V>
[[gnu::always_inline]] inline void put (double* p, V v) noexcept
{
    std::memcpy (p, &v, sizeof (V));
}

// std::sqrt per lane (correctly rounded, like the scalar stage's).
template <typename V>
[[gnu::always_inline]] inline V squareRoot (V x) noexcept
{
#if defined(__SSE2__)
    if constexpr (sizeof (V) == 16)
        return _mm_sqrt_pd (x);
#endif
#if JX_SIMD_AVX2
    if constexpr (sizeof (V) == 32)
    {
        // Only ever inlined into code built for AVX2, where the plain build has no intrinsic.
        V root;
        asm ("vsqrtpd %1, %0" : "=x"(root) : "x"(x));
        return root;
    }
#endif
    for (int i = 0; i < (int) (sizeof (V) / sizeof (double)); ++i)
        x[i] = std::sqrt (x[i]);
    return x;
}

// One sample's four phases through a cascade whose states the caller holds:
// AntiAliasCascade::process's arithmetic on each phase. With zeroTail the last three phases
// are the zero-stuffed ones: in the first section their products with the input are the
// constants b * +0.
template <bool zeroTail, typename V>
[[gnu::always_inline]] inline void cascadeSample (const Cascade& c, V* s1, V* s2, V* u) noexcept
{
    for (int k = 0; k < sections; ++k)
    {
        const double b0 = c.b0[k], b1 = c.b1[k], b2 = c.b2[k], a1 = c.a1[k], a2 = c.a2[k];
        for (int p = 0; p < phases; ++p)
        {
            if (zeroTail && k == 0 && p > 0)
            {
                const V y = c.b0Zero[k] + s1[k];
                s1[k] = c.b1Zero[k] - a1 * y + s2[k];
                s2[k] = c.b2Zero[k] - a2 * y;
                u[p] = y;
                continue;
            }
            const V x = u[p];
            const V y = b0 * x + s1[k];
            s1[k] = b1 * x - a1 * y + s2[k];
            s2[k] = b2 * x - a2 * y;
            u[p] = y;
        }
    }
}

enum class Curves { tanh, algebraic, mixed };

// The model's curve on b: LineStage::process's arithmetic.
template <Curves curves, typename W, typename Mask>
[[gnu::always_inline]] inline W curve (W b, W k, W invK, Mask algebraic) noexcept
{
    if constexpr (curves == Curves::tanh)
        return fastTanhLanes (k * b) * invK;
    else if constexpr (curves == Curves::algebraic)
        return b / squareRoot (1.0 + k * b * b);
    else
        return algebraic ? b / squareRoot (1.0 + k * b * b) : fastTanhLanes (k * b) * invK;
}

template <typename V>
[[gnu::always_inline]] inline auto joined (V a, V b) noexcept
{
    return __builtin_shufflevector (a, b, 0, 1, 2, 3);
}

// The curve on every phase of a sample. The phases are independent here (only the average
// after the curve runs from one to the next), so with Wide twice as wide as V two phases share
// a vector.
template <typename Wide, Curves curves, typename V, typename Mask>
[[gnu::always_inline]] inline void curveAll (V* b, V k, V invK, Mask algebraic) noexcept
{
    if constexpr (sizeof (Wide) == sizeof (V))
    {
        for (int p = 0; p < phases; ++p)
            b[p] = curve<curves> (b[p], k, invK, algebraic);
    }
    else
    {
        const Wide kk = joined (k, k), invKK = joined (invK, invK);
        const auto algebraicAlgebraic = joined (algebraic, algebraic);
        for (int p = 0; p < phases; p += 2)
        {
            const Wide w = curve<curves> (joined (b[p], b[p + 1]), kk, invKK, algebraicAlgebraic);
            b[p] = __builtin_shufflevector (w, w, 0, 1);
            b[p + 1] = __builtin_shufflevector (w, w, 2, 3);
        }
    }
}

// LineStage::process's shaper with a lane group's constants and running average.
template <typename V, typename Wide, Curves curves>
struct Shaper
{
    using Mask = decltype (V {} < V {});

    V k, invK, even, k80, meanSquare;
    Mask algebraic;

    Shaper (const Run& r, int lane) noexcept
        : k (load<V> (r.curve + lane)), invK (load<V> (r.inverseCurve + lane)), even (load<V> (r.even + lane)),
          k80 (load<V> (r.k80 + lane)), meanSquare (load<V> (r.meanSquare + lane))
    {
        std::memcpy (&algebraic, r.algebraic + lane, sizeof (Mask));
    }

    // One sample's phases: the curve on each, then the running average in turn.
    [[gnu::always_inline]] void run (V* u, V in, V out) noexcept
    {
        constexpr auto signBit = std::numeric_limits<std::int64_t>::min();
        const V zero {};
        V b[phases];
        for (int p = 0; p < phases; ++p)
            b[p] = u[p] * in;
        curveAll<Wide, curves> (b, k, invK, algebraic);

        for (int p = 0; p < phases; ++p)
        {
            const V b2 = b[p] * b[p];
            meanSquare = meanSquare + (b2 - meanSquare) * k80;
            meanSquare = (V) ((Mask) meanSquare & ~signBit) < 1.0e-30 ? zero : meanSquare;
            u[p] = ((b2 - meanSquare) * even + b[p]) * out;
        }
    }
};

template <typename V>
struct CascadeStates
{
    V s1[sections], s2[sections];

    CascadeStates (const Cascade& c, int lane) noexcept
    {
        for (int k = 0; k < sections; ++k)
        {
            s1[k] = load<V> (&c.s1[k][lane]);
            s2[k] = load<V> (&c.s2[k][lane]);
        }
    }

    void store (Cascade& c, int lane) const noexcept
    {
        for (int k = 0; k < sections; ++k)
        {
            put (&c.s1[k][lane], s1[k]);
            put (&c.s2[k][lane], s2[k]);
        }
    }
};

// A run through the lanes [lane, lane + width of V). The up filter, the shaper and the down
// filter each tie one sample to the next only through their own states, so they run a sample
// apart: the up filter on sample i beside the shaper on i - 1 and the down filter on i - 2,
// three independent chains side by side.
template <typename V, typename Wide, Curves curves>
[[gnu::always_inline]] inline void runLanes (Run& r, Block& block, int lane) noexcept
{
    const V zero {};
    const int length = block.length;
    CascadeStates<V> up (r.up, lane), down (r.down, lane);
    Shaper<V, Wide, curves> shaper (r, lane);
    V u[Block::maxLength][phases];

    for (int i = 0; i < length + 2; ++i)
    {
        if (i < length)
        {
            u[i][0] = 4.0 * load<V> (block.x[i] + lane);
            u[i][1] = u[i][2] = u[i][3] = zero;
            cascadeSample<true> (r.up, up.s1, up.s2, u[i]);
        }
        if (const int j = i - 1; j >= 0 && j < length)
            shaper.run (u[j], load<V> (block.in[j] + lane), load<V> (block.out[j] + lane));
        if (const int j = i - 2; j >= 0)
        {
            cascadeSample<false> (r.down, down.s1, down.s2, u[j]);
            put (block.y[j] + lane, u[j][phases - 1]);
        }
    }

    up.store (r.up, lane);
    down.store (r.down, lane);
    put (r.meanSquare + lane, shaper.meanSquare);
}

// Wide: the vector the curves run in.
template <typename V, typename Wide = V>
[[gnu::always_inline]] inline void runLanes (Run& r, Block& block, int lane) noexcept
{
    if (! r.anyAlgebraic)
        runLanes<V, Wide, Curves::tanh> (r, block, lane);
    else if (! r.anyTanh)
        runLanes<V, Wide, Curves::algebraic> (r, block, lane);
    else
        runLanes<V, Wide, Curves::mixed> (r, block, lane);
}

void runPairs (Run& r, Block& block, int count) noexcept
{
    for (int lane = 0; lane < count; lane += 2)
        runLanes<DoublePair> (r, block, lane);
}

#if JX_SIMD_AVX2
[[gnu::target ("avx2")]] void runPairAvx2 (Run& r, Block& block) noexcept
{
    runLanes<DoublePair, DoubleQuad> (r, block, 0);
}

[[gnu::target ("avx2")]] void runQuad (Run& r, Block& block) noexcept
{
    runLanes<DoubleQuad> (r, block, 0);
}
#endif

bool sameFilters (const AntiAliasCascade& a, const AntiAliasCascade& b) noexcept
{
    for (int k = 0; k < sections; ++k)
    {
        const auto& p = a.sections[(size_t) k];
        const auto& q = b.sections[(size_t) k];
        if (p.b0 != q.b0 || p.b1 != q.b1 || p.b2 != q.b2 || p.a1 != q.a1 || p.a2 != q.a2)
            return false;
    }
    return true;
}

void loadCoefficients (Cascade& c, const AntiAliasCascade& from) noexcept
{
    for (int k = 0; k < sections; ++k)
    {
        const auto& s = from.sections[(size_t) k];
        c.b0[k] = s.b0;
        c.b1[k] = s.b1;
        c.b2[k] = s.b2;
        c.a1[k] = s.a1;
        c.a2[k] = s.a2;
        const double zero = 0.0;
        c.b0Zero[k] = s.b0 * zero;
        c.b1Zero[k] = s.b1 * zero;
        c.b2Zero[k] = s.b2 * zero;
    }
}

void loadStates (Cascade& c, int lane, const AntiAliasCascade& from) noexcept
{
    for (int k = 0; k < sections; ++k)
    {
        c.s1[k][lane] = from.sections[(size_t) k].s1;
        c.s2[k][lane] = from.sections[(size_t) k].s2;
    }
}

void storeStates (const Cascade& c, int lane, AntiAliasCascade& to) noexcept
{
    for (int k = 0; k < sections; ++k)
    {
        to.sections[(size_t) k].s1 = c.s1[k][lane];
        to.sections[(size_t) k].s2 = c.s2[k][lane];
    }
}
} // namespace

bool LineStageLanes::holds (LineStage* const* s, int n) const noexcept
{
    if (n != count)
        return false;
    for (int i = 0; i < n; ++i)
        if (s[i] != stages[i])
            return false;
    return true;
}

void LineStageLanes::take (LineStage* const* s, int n) noexcept
{
    putBack();
    count = std::clamp (n, 0, maxLanes);
    std::copy (s, s + count, stages);

    sharedFilters = count > 0;
    for (int i = 1; i < count && sharedFilters; ++i)
        sharedFilters = sameFilters (stages[i]->antiAlias.up, stages[0]->antiAlias.up)
                     && sameFilters (stages[i]->antiAlias.down, stages[0]->antiAlias.down);
    if (! together())
        return;

    loadCoefficients (run.up, stages[0]->antiAlias.up);
    loadCoefficients (run.down, stages[0]->antiAlias.down);
    // Lanes beyond the stages repeat the first, so they compute nothing out of range.
    for (int lane = 0; lane < maxLanes; ++lane)
    {
        const auto& stage = *stages[lane < count ? lane : 0];
        loadStates (run.up, lane, stage.antiAlias.up);
        loadStates (run.down, lane, stage.antiAlias.down);
        run.meanSquare[lane] = stage.meanSquare;
        run.k80[lane] = stage.k80;
    }
}

void LineStageLanes::putBackAllBut (const LineStage* staleA, const LineStage* staleB) noexcept
{
    if (together())
        for (int lane = 0; lane < count; ++lane)
        {
            auto& stage = *stages[lane];
            if (&stage == staleA || &stage == staleB)
                continue;
            storeStates (run.up, lane, stage.antiAlias.up);
            storeStates (run.down, lane, stage.antiAlias.down);
            stage.meanSquare = run.meanSquare[lane];
        }
    count = 0;
}

void LineStageLanes::putBack() noexcept
{
    putBackAllBut (nullptr, nullptr);
}

void LineStageLanes::process (Block& block) noexcept
{
    const int length = std::clamp (block.length, 0, Block::maxLength);
    block.length = length;

    if (! together())
    {
        for (int lane = 0; lane < count; ++lane)
            for (int i = 0; i < length; ++i)
            {
                auto shape = block.shape[lane];
                shape.in = block.in[i][lane];
                shape.out = block.out[i][lane];
                block.y[i][lane] = stages[lane]->process (block.x[i][lane], shape);
                block.colour[i][lane] = stages[lane]->colourMeter;
            }
        return;
    }

    // Lanes beyond the stages repeat the first, so they compute nothing out of range.
    for (int i = 0; i < length; ++i)
        for (int lane = count; lane < maxLanes; ++lane)
        {
            block.x[i][lane] = block.x[i][0];
            block.in[i][lane] = block.in[i][0];
            block.out[i][lane] = block.out[i][0];
        }
    run.anyAlgebraic = run.anyTanh = false;
    for (int lane = 0; lane < maxLanes; ++lane)
    {
        const auto& s = block.shape[lane < count ? lane : 0];
        run.curve[lane] = s.curve;
        run.inverseCurve[lane] = s.inverseCurve;
        run.even[lane] = s.even;
        run.algebraic[lane] = s.algebraic ? -1 : 0;
        run.anyAlgebraic |= s.algebraic;
        run.anyTanh |= ! s.algebraic;
    }

#if JX_SIMD_AVX2
    if (simdPath == SimdPath::avx2)
    {
        if (count > 2)
            runQuad (run, block);
        else
            runPairAvx2 (run, block);
    }
    else
#endif
    {
        runPairs (run, block, count);
    }

    for (int lane = 0; lane < count; ++lane)
    {
        auto& stage = *stages[lane];
        for (int i = 0; i < length; ++i)
        {
            stage.meterColour (block.x[i][lane], block.y[i][lane]);
            block.colour[i][lane] = stage.colourMeter;
        }
    }
}
} // namespace jx::vz
