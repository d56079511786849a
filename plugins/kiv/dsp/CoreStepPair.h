#pragma once

#include "plugins/kiv/dsp/MagneticCore.h"

#include "shell/dsp/SimdPath.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define JX_KIV_CORE_PAIRS 1
#else
#define JX_KIV_CORE_PAIRS 0
#endif

// Four cores in one AVX2 register, chosen at run time. Without FMA every operation rounds as
// in the SSE2 pair, so both give the same bits.
#if JX_KIV_CORE_PAIRS && JX_SIMD_AVX2 && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define JX_KIV_CORE_QUADS 1
#define JX_KIV_AVX2 [[gnu::target ("avx2")]]
#else
#define JX_KIV_CORE_QUADS 0
#define JX_KIV_AVX2
#endif

namespace jx::kiv
{
#if JX_KIV_CORE_PAIRS
/**
    jilesAthertonStep for two independent cores at once, one in each half of an SSE2 register:
    the same operations in the same order per core, so each result is to the bit what its own
    call gives. The step's latency is what bounds the valve stages, and two chains in one
    instruction stream run in about the time of one. A core whose change is zero keeps its
    magnetisation and slope, as the single-core callers do. A core beyond the tables takes
    the asymptotes, as the single-core step does; one not finite sends both through it.
*/
inline void jilesAthertonStepPair (double* m, double* slope, const double* h, const double* dh) noexcept
{
    const __m128d mm = _mm_loadu_pd (m), hh = _mm_loadu_pd (h), dd = _mm_loadu_pd (dh);
    const __m128d zero = _mm_setzero_pd();
    const __m128d signBit = _mm_set1_pd (-0.0);

    const __m128d x = _mm_mul_pd (_mm_add_pd (_mm_mul_pd (mm, _mm_set1_pd (core::coupling)), hh), _mm_set1_pd (1.0 / core::shape));
    const __m128d magnitude = _mm_andnot_pd (signBit, x);
    const __m128d finite = _mm_cmpeq_pd (_mm_add_pd (_mm_add_pd (_mm_mul_pd (mm, zero), _mm_mul_pd (hh, zero)), _mm_mul_pd (dd, zero)), zero);
    const __m128d inTable = _mm_cmplt_pd (magnitude, _mm_set1_pd (8.0));
    const __m128d moving = _mm_cmpneq_pd (dd, zero);
    if (_mm_movemask_pd (finite) != 3)
    {
        for (int c = 0; c < 2; ++c)
            if (! exactlyEqual (dh[c], 0.0))
            {
                const auto r = jilesAthertonStep (m[c], h[c], dh[c]);
                m[c] = r.magnetisation;
                slope[c] = r.slope;
            }
        return;
    }

    // The Langevin tables at both positions (the loads are per core, the rest is shared).
    const auto& t = coreLangevinTables();
    const __m128d position = _mm_and_pd (inTable, _mm_mul_pd (magnitude, _mm_set1_pd (256.0)));   // 0 beyond
    const __m128i index = _mm_cvttpd_epi32 (position);   // below 2048 here
    const __m128d fraction = _mm_sub_pd (position, _mm_cvtepi32_pd (index));
    const auto i0 = (size_t) _mm_cvtsi128_si32 (index);
    const auto i1 = (size_t) _mm_cvtsi128_si32 (_mm_shuffle_epi32 (index, 1));
    const __m128d value0 = _mm_loadu_pd (&t.value[i0]), value1 = _mm_loadu_pd (&t.value[i1]);
    const __m128d slope0 = _mm_loadu_pd (&t.slope[i0]), slope1 = _mm_loadu_pd (&t.slope[i1]);
    const __m128d valueAt = _mm_unpacklo_pd (value0, value1), valueNext = _mm_unpackhi_pd (value0, value1);
    const __m128d slopeAt = _mm_unpacklo_pd (slope0, slope1), slopeNext = _mm_unpackhi_pd (slope0, slope1);
    __m128d value = _mm_add_pd (valueAt, _mm_mul_pd (fraction, _mm_sub_pd (valueNext, valueAt)));
    __m128d ls = _mm_add_pd (slopeAt, _mm_mul_pd (fraction, _mm_sub_pd (slopeNext, slopeAt)));

    const auto select = [] (__m128d mask, __m128d ifTrue, __m128d otherwise) {
        return _mm_or_pd (_mm_and_pd (mask, ifTrue), _mm_andnot_pd (mask, otherwise));
    };
    if (_mm_movemask_pd (inTable) != 3)   // saturated: 1 - 1/|x| and 1/x^2
    {
        const __m128d one = _mm_set1_pd (1.0);
        value = select (inTable, value, _mm_sub_pd (one, _mm_div_pd (one, magnitude)));
        ls = select (inTable, ls, _mm_div_pd (one, _mm_mul_pd (x, x)));
    }
    const __m128d lv = _mm_or_pd (_mm_andnot_pd (signBit, value), _mm_and_pd (signBit, x));   // copysign
    const __m128d delta = select (_mm_cmpgt_pd (dd, zero), _mm_set1_pd (1.0), _mm_set1_pd (-1.0));
    const __m128d gap = _mm_sub_pd (_mm_mul_pd (lv, _mm_set1_pd (core::saturation)), mm);
    const __m128d raw = _mm_sub_pd (_mm_mul_pd (_mm_mul_pd (delta, _mm_set1_pd (core::irreversibleWeight)), _mm_set1_pd (core::pinning)),
                                    _mm_mul_pd (gap, _mm_set1_pd (core::coupling)));
    const __m128d floor = select (_mm_cmplt_pd (raw, zero), _mm_set1_pd (-0.001), _mm_set1_pd (0.001));
    const __m128d den = select (_mm_cmplt_pd (_mm_andnot_pd (signBit, raw), _mm_set1_pd (0.001)), floor, raw);

    const __m128d reversible = _mm_mul_pd (ls, _mm_set1_pd (core::reversibleScale));
    const __m128d coupled = _mm_sub_pd (_mm_set1_pd (1.0), _mm_mul_pd (ls, _mm_set1_pd (core::couplingScale)));
    const __m128d irreversible = _mm_and_pd (_mm_cmpgt_pd (_mm_mul_pd (delta, gap), zero), _mm_mul_pd (_mm_set1_pd (core::irreversibleWeight), gap));
    const __m128d raised = _mm_div_pd (_mm_add_pd (irreversible, _mm_mul_pd (reversible, den)), _mm_mul_pd (den, coupled));
    const __m128d used = _mm_and_pd (_mm_cmplt_pd (zero, raised), raised);   // std::max (0.0, slope)
    const __m128d moved = _mm_add_pd (mm, _mm_mul_pd (used, dd));
    const __m128d lowest = _mm_set1_pd (-core::saturation), highest = _mm_set1_pd (core::saturation);
    const __m128d clamped = select (_mm_cmplt_pd (moved, lowest), lowest, select (_mm_cmplt_pd (highest, moved), highest, moved));

    // Unpinned (see jilesAthertonStep): the anhysteretic value and the reversible slope. Only
    // a burst far over any programme level gets there, so the common path skips the division.
    const __m128d unpinned = _mm_andnot_pd (_mm_cmpgt_pd (_mm_mul_pd (delta, raw), zero), _mm_cmpgt_pd (_mm_mul_pd (delta, gap), zero));
    __m128d nextM = clamped, nextSlope = used;
    if (_mm_movemask_pd (unpinned) != 0)
    {
        const __m128d freeSlope = _mm_div_pd (reversible, coupled);
        const __m128d relaxedSlope = _mm_and_pd (_mm_cmplt_pd (zero, freeSlope), freeSlope);
        nextM = select (unpinned, _mm_mul_pd (lv, _mm_set1_pd (core::saturation)), clamped);
        nextSlope = select (unpinned, relaxedSlope, used);
    }
    _mm_storeu_pd (m, select (moving, nextM, mm));
    _mm_storeu_pd (slope, select (moving, nextSlope, _mm_loadu_pd (slope)));
}

#if JX_KIV_CORE_QUADS
namespace quad
{
JX_KIV_AVX2 inline __m256d select (__m256d mask, __m256d ifTrue, __m256d otherwise) noexcept
{
    return _mm256_or_pd (_mm256_and_pd (mask, ifTrue), _mm256_andnot_pd (mask, otherwise));
}

// A table's entries at four positions and the ones after them.
JX_KIV_AVX2 inline void gather (const double* table, const int* at, __m256d& here, __m256d& next) noexcept
{
    const __m128d q0 = _mm_loadu_pd (table + at[0]), q1 = _mm_loadu_pd (table + at[1]);
    const __m128d q2 = _mm_loadu_pd (table + at[2]), q3 = _mm_loadu_pd (table + at[3]);
    here = _mm256_set_m128d (_mm_unpacklo_pd (q2, q3), _mm_unpacklo_pd (q0, q1));
    next = _mm256_set_m128d (_mm_unpackhi_pd (q2, q3), _mm_unpackhi_pd (q0, q1));
}
} // namespace quad

/** jilesAthertonStepPair for four cores, one in each quarter of an AVX2 register: each result
    to the bit what the pair (and the single-core step) gives. A core not finite sends its two
    halves through the pair step. AVX2 processors only. */
JX_KIV_AVX2 inline void jilesAthertonStepQuad (double* m, double* slope, const double* h, const double* dh) noexcept
{
    const __m256d mm = _mm256_loadu_pd (m), hh = _mm256_loadu_pd (h), dd = _mm256_loadu_pd (dh);
    const __m256d zero = _mm256_setzero_pd();
    const __m256d signBit = _mm256_set1_pd (-0.0);

    const __m256d x = _mm256_mul_pd (_mm256_add_pd (_mm256_mul_pd (mm, _mm256_set1_pd (core::coupling)), hh),
                                     _mm256_set1_pd (1.0 / core::shape));
    const __m256d magnitude = _mm256_andnot_pd (signBit, x);
    const __m256d finite = _mm256_cmp_pd (_mm256_add_pd (_mm256_add_pd (_mm256_mul_pd (mm, zero), _mm256_mul_pd (hh, zero)),
                                                         _mm256_mul_pd (dd, zero)),
                                          zero, _CMP_EQ_OQ);
    const __m256d inTable = _mm256_cmp_pd (magnitude, _mm256_set1_pd (8.0), _CMP_LT_OQ);
    const __m256d moving = _mm256_cmp_pd (dd, zero, _CMP_NEQ_UQ);
    if (_mm256_movemask_pd (finite) != 15)
    {
        jilesAthertonStepPair (m, slope, h, dh);
        jilesAthertonStepPair (m + 2, slope + 2, h + 2, dh + 2);
        return;
    }

    // The Langevin tables at the four positions.
    const auto& t = coreLangevinTables();
    const __m256d position = _mm256_and_pd (inTable, _mm256_mul_pd (magnitude, _mm256_set1_pd (256.0)));   // 0 beyond
    const __m128i index = _mm256_cvttpd_epi32 (position);   // below 2048 here
    const __m256d fraction = _mm256_sub_pd (position, _mm256_cvtepi32_pd (index));
    alignas (16) int i[4];
    _mm_store_si128 ((__m128i*) i, index);
    __m256d valueAt, valueNext, slopeAt, slopeNext;
    quad::gather (t.value.data(), i, valueAt, valueNext);
    quad::gather (t.slope.data(), i, slopeAt, slopeNext);
    __m256d value = _mm256_add_pd (valueAt, _mm256_mul_pd (fraction, _mm256_sub_pd (valueNext, valueAt)));
    __m256d ls = _mm256_add_pd (slopeAt, _mm256_mul_pd (fraction, _mm256_sub_pd (slopeNext, slopeAt)));

    using quad::select;
    if (_mm256_movemask_pd (inTable) != 15)   // saturated: 1 - 1/|x| and 1/x^2
    {
        const __m256d one = _mm256_set1_pd (1.0);
        value = select (inTable, value, _mm256_sub_pd (one, _mm256_div_pd (one, magnitude)));
        ls = select (inTable, ls, _mm256_div_pd (one, _mm256_mul_pd (x, x)));
    }
    const __m256d lv = _mm256_or_pd (_mm256_andnot_pd (signBit, value), _mm256_and_pd (signBit, x));   // copysign
    const __m256d delta = select (_mm256_cmp_pd (dd, zero, _CMP_GT_OQ), _mm256_set1_pd (1.0), _mm256_set1_pd (-1.0));
    const __m256d gap = _mm256_sub_pd (_mm256_mul_pd (lv, _mm256_set1_pd (core::saturation)), mm);
    const __m256d raw = _mm256_sub_pd (_mm256_mul_pd (_mm256_mul_pd (delta, _mm256_set1_pd (core::irreversibleWeight)),
                                                      _mm256_set1_pd (core::pinning)),
                                       _mm256_mul_pd (gap, _mm256_set1_pd (core::coupling)));
    const __m256d floor = select (_mm256_cmp_pd (raw, zero, _CMP_LT_OQ), _mm256_set1_pd (-0.001), _mm256_set1_pd (0.001));
    const __m256d den = select (_mm256_cmp_pd (_mm256_andnot_pd (signBit, raw), _mm256_set1_pd (0.001), _CMP_LT_OQ), floor, raw);

    const __m256d reversible = _mm256_mul_pd (ls, _mm256_set1_pd (core::reversibleScale));
    const __m256d coupled = _mm256_sub_pd (_mm256_set1_pd (1.0), _mm256_mul_pd (ls, _mm256_set1_pd (core::couplingScale)));
    const __m256d irreversible = _mm256_and_pd (_mm256_cmp_pd (_mm256_mul_pd (delta, gap), zero, _CMP_GT_OQ),
                                                _mm256_mul_pd (_mm256_set1_pd (core::irreversibleWeight), gap));
    const __m256d raised = _mm256_div_pd (_mm256_add_pd (irreversible, _mm256_mul_pd (reversible, den)), _mm256_mul_pd (den, coupled));
    const __m256d used = _mm256_and_pd (_mm256_cmp_pd (zero, raised, _CMP_LT_OQ), raised);   // std::max (0.0, slope)
    const __m256d moved = _mm256_add_pd (mm, _mm256_mul_pd (used, dd));
    const __m256d lowest = _mm256_set1_pd (-core::saturation), highest = _mm256_set1_pd (core::saturation);
    const __m256d clamped = select (_mm256_cmp_pd (moved, lowest, _CMP_LT_OQ), lowest,
                                    select (_mm256_cmp_pd (highest, moved, _CMP_LT_OQ), highest, moved));

    // Unpinned (see jilesAthertonStep), off the common path as in the pair step.
    const __m256d unpinned = _mm256_andnot_pd (_mm256_cmp_pd (_mm256_mul_pd (delta, raw), zero, _CMP_GT_OQ),
                                               _mm256_cmp_pd (_mm256_mul_pd (delta, gap), zero, _CMP_GT_OQ));
    __m256d nextM = clamped, nextSlope = used;
    if (_mm256_movemask_pd (unpinned) != 0)
    {
        const __m256d freeSlope = _mm256_div_pd (reversible, coupled);
        const __m256d relaxedSlope = _mm256_and_pd (_mm256_cmp_pd (zero, freeSlope, _CMP_LT_OQ), freeSlope);
        nextM = select (unpinned, _mm256_mul_pd (lv, _mm256_set1_pd (core::saturation)), clamped);
        nextSlope = select (unpinned, relaxedSlope, used);
    }
    _mm256_storeu_pd (m, select (moving, nextM, mm));
    _mm256_storeu_pd (slope, select (moving, nextSlope, _mm256_loadu_pd (slope)));
}
#endif

/** SaturatingInductor::step for two inductors at once, to the bit what two step calls give;
    writes the inductances to use. */
inline void stepInductorPair (SaturatingInductor& a, SaturatingInductor& b, double currentA, double currentB,
                              double* inductance) noexcept
{
    if (! std::isfinite (currentA) || ! std::isfinite (currentB))
    {
        inductance[0] = a.step (currentA);
        inductance[1] = b.step (currentB);
        return;
    }
    SaturatingInductor* const core[2] = { &a, &b };
    const double current[2] = { currentA, currentB };
    double m[2], slope[2], h[2], dh[2];
    for (int c = 0; c < 2; ++c)
    {
        core[c]->previousCurrent = current[c];
        h[c] = current[c] * core[c]->fieldPerAmp;
        dh[c] = h[c] - core[c]->previousField;
        m[c] = core[c]->magnetisation;
        slope[c] = core[c]->slope;
    }
    jilesAthertonStepPair (m, slope, h, dh);
    for (int c = 0; c < 2; ++c)
    {
        core[c]->magnetisation = m[c];
        core[c]->slope = slope[c];
        core[c]->previousField = h[c];
        inductance[c] = core[c]->inductance();
    }
}
#endif

#if JX_KIV_CORE_QUADS
/** stepInductorPair for four inductors at once (to the same bits); AVX2 processors only. */
JX_KIV_AVX2 inline void stepInductorQuad (SaturatingInductor* const* core, const double* current, double* inductance) noexcept
{
    for (int c = 0; c < 4; ++c)
        if (! std::isfinite (current[c]))
        {
            for (int k = 0; k < 4; ++k)
                inductance[k] = core[k]->step (current[k]);
            return;
        }
    double m[4], slope[4], h[4], dh[4];
    for (int c = 0; c < 4; ++c)
    {
        core[c]->previousCurrent = current[c];
        h[c] = current[c] * core[c]->fieldPerAmp;
        dh[c] = h[c] - core[c]->previousField;
        m[c] = core[c]->magnetisation;
        slope[c] = core[c]->slope;
    }
    jilesAthertonStepQuad (m, slope, h, dh);
    for (int c = 0; c < 4; ++c)
    {
        core[c]->magnetisation = m[c];
        core[c]->slope = slope[c];
        core[c]->previousField = h[c];
        inductance[c] = core[c]->inductance();
    }
}
#endif
} // namespace jx::kiv
