#pragma once

// The AVX2 path's inner loops (see SpringPath): the allpass chains and a spring's tap reads, for
// code built for AVX2 with fused multiply-add. Every function here carries that target, so the
// tank's own AVX2 build inlines them.

#include "DispersionChains.h"
#include "Spring.h"

#if JX_ECHO_LANES
#include <immintrin.h>

#include <cmath>

namespace jx::echo
{
/** The powers of one coefficient a chain of runs needs. */
struct RunPowers
{
    double f = 0.0;
    double step[AllpassRing::runLength] {};   // f^0 .. f^7: how far a run's input reaches into it
    double run = 1.0, twoRuns = 1.0, threeRuns = 1.0, chain = 1.0;   // f^8, f^16, f^24, f^32

    explicit RunPowers (double coefficient) noexcept : f (coefficient)
    {
        double p = 1.0;
        for (double& s : step)
        {
            s = p;
            p *= f;
        }
        run = p;
        twoRuns = run * run;
        threeRuns = twoRuns * run;
        chain = twoRuns * twoRuns;
    }
};

// One chain as four runs of eight sections, one run per lane. First, with every run starting
// from silence: c = the value each section's w would take without its run's input, and e = each
// run's output. The runs' inputs then follow from the chain's input x (the first run's input is
// x, each next one is the previous run's output), and every w = c + f^j * its run's input.
JX_ECHO_LANES_TARGET inline double runChainInLanes (double* state, double x, const RunPowers& p) noexcept
{
    constexpr int steps = AllpassRing::runLength;
    const __m256d f = _mm256_set1_pd (p.f);
    __m256d c[steps];
    __m256d y = _mm256_setzero_pd();

    for (int j = 0; j < steps; ++j)
    {
        const __m256d s = _mm256_loadu_pd (state + AllpassRing::runs * j);
        c[j] = _mm256_fnmadd_pd (f, s, y);
        y = _mm256_fmadd_pd (f, c[j], s);
    }

    alignas (32) double e[AllpassRing::runs];
    _mm256_store_pd (e, y);
    const double in1 = e[0];
    const double in2 = std::fma (p.run, in1, e[1]);
    const double in3 = std::fma (p.run, in2, e[2]);
    const double rest = std::fma (p.run, in3, e[3]);

    const __m256d inputs = _mm256_fmadd_pd (_mm256_set1_pd (x), _mm256_setr_pd (1.0, p.run, p.twoRuns, p.threeRuns),
                                            _mm256_setr_pd (0.0, in1, in2, in3));

    for (int j = 0; j < steps; ++j)
        _mm256_storeu_pd (state + AllpassRing::runs * j, _mm256_fmadd_pd (_mm256_set1_pd (p.step[j]), inputs, c[j]));

    return std::fma (p.chain, x, rest);
}

/** dispersionBank on the AVX2 path. */
JX_ECHO_LANES_TARGET inline void dispersionBankInLanes (std::array<AllpassRing*, 3> rings, double (&u)[3], double coefficient) noexcept
{
    const RunPowers p (dispersionCoefficient (coefficient));
    for (int i = 0; i < 3; ++i)
        u[i] = runChainInLanes (rings[(size_t) i]->entry(), u[i], p);
    advance (rings);
}

/** dispersionBankPair on the AVX2 path. */
JX_ECHO_LANES_TARGET inline void dispersionBankPairInLanes (std::array<AllpassRing*, 3> first, double (&u)[3],
                                                            double firstCoefficient, std::array<AllpassRing*, 3> second,
                                                            double (&v)[3], double secondCoefficient) noexcept
{
    const RunPowers p (dispersionCoefficient (firstCoefficient)), q (dispersionCoefficient (secondCoefficient));
    for (int i = 0; i < 3; ++i)
    {
        u[i] = runChainInLanes (first[(size_t) i]->entry(), u[i], p);
        v[i] = runChainInLanes (second[(size_t) i]->entry(), v[i], q);
    }
    advance (first);
    advance (second);
}

// The four taps side by side: the same positions and interpolation as SpringDelay::read, the
// two samples around each tap fetched in one 8-byte load. A spring's two lines are written and
// cleared together, so they share their length and write position.
JX_ECHO_LANES_TARGET inline double Spring::readTapsInLanes (double depth) noexcept
{
    const double mu = walk.step() * depth;
    __m256d position = _mm256_loadu_pd (tapPosition);
    position = _mm256_fmadd_pd (_mm256_sub_pd (_mm256_loadu_pd (tapTarget), position), _mm256_set1_pd (tapCoefficient), position);
    _mm256_storeu_pd (tapPosition, position);

    const __m256d delay = _mm256_fmadd_pd (_mm256_loadu_pd (tapSwing), _mm256_set1_pd (mu), position);
    const __m256d held = _mm256_min_pd (_mm256_max_pd (delay, _mm256_set1_pd (1.0)), _mm256_set1_pd (delay1.longestDelay()));
    const int length = delay1.size();
    __m256d at = _mm256_sub_pd (_mm256_set1_pd ((double) delay1.writePosition()), held);
    at = _mm256_blendv_pd (at, _mm256_add_pd (at, _mm256_set1_pd ((double) length)), _mm256_cmp_pd (at, _mm256_setzero_pd(), _CMP_LT_OQ));
    const __m128i index = _mm_min_epi32 (_mm256_cvttpd_epi32 (at), _mm_set1_epi32 (length - 1));
    const __m256d fraction = _mm256_sub_pd (at, _mm256_cvtepi32_pd (index));

    const auto pairAt = [] (const float* samples, int i) noexcept
    { return _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (samples + i)); };
    const float* first = delay1.samples();
    const float* second = delay2.samples();
    const __m128 low = _mm_castsi128_ps (_mm_unpacklo_epi64 (pairAt (first, _mm_cvtsi128_si32 (index)),
                                                             pairAt (first, _mm_extract_epi32 (index, 1))));
    const __m128 high = _mm_castsi128_ps (_mm_unpacklo_epi64 (pairAt (second, _mm_extract_epi32 (index, 2)),
                                                              pairAt (second, _mm_extract_epi32 (index, 3))));
    const __m256d before = _mm256_cvtps_pd (_mm_shuffle_ps (low, high, _MM_SHUFFLE (2, 0, 2, 0)));
    const __m256d after = _mm256_cvtps_pd (_mm_shuffle_ps (low, high, _MM_SHUFFLE (3, 1, 3, 1)));
    _mm256_storeu_pd (reading, _mm256_fmadd_pd (fraction, _mm256_sub_pd (after, before), before));
    return reading[mainTap];
}
} // namespace jx::echo
#endif
