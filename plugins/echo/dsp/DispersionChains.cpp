// The wide vectors only pass between inlined functions: no calling convention is involved.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "DispersionChains.h"

#include "shell/dsp/DoublePair.h"
#include "shell/dsp/SimdPath.h"

#include <algorithm>
#include <cmath>

#if JX_SIMD_AVX2 && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define JX_ECHO_CHAIN_AVX2 1
#else
#define JX_ECHO_CHAIN_AVX2 0
#endif

namespace jx::echo
{
namespace
{
constexpr int sections = AllpassRing::sections;

double heldCoefficient (double coefficient) noexcept
{
    return std::clamp (coefficient, -0.92, 0.92);
}

// Chains of allpass sections side by side, section by section, so the independent chains
// overlap in the processor. Each section (f + z^-K) / (1 + f z^-K) keeps w = x - f s and passes
// y = f x + (1 - f^2) s, the same as f w + s but with one multiply and one add between x and y,
// which is what a chain of 32 waits on.
template <int chains>
void runChainsInOrder (double* const (&states)[chains], double (&u)[chains], const double (&f)[chains]) noexcept
{
    // Two chains share each vector register; an odd one out runs on its own. Local copies: the
    // stores into the states cannot reach them, so they stay in registers.
    constexpr int pairs = chains / 2;
    DoublePair x[pairs > 0 ? pairs : 1], a[pairs > 0 ? pairs : 1], g[pairs > 0 ? pairs : 1];
    double* s[chains];
    for (int i = 0; i < chains; ++i)
        s[i] = states[i];
    for (int p = 0; p < pairs; ++p)
    {
        x[p] = DoublePair { u[2 * p], u[2 * p + 1] };
        a[p] = DoublePair { f[2 * p], f[2 * p + 1] };
        g[p] = 1.0 - a[p] * a[p];
    }
    double lastX = u[chains - 1];
    const double lastA = f[chains - 1];
    const double lastG = 1.0 - lastA * lastA;

    for (int k = 0; k < sections; ++k)
    {
        const int i = AllpassRing::slot (k);

        for (int p = 0; p < pairs; ++p)
        {
            const DoublePair state { s[2 * p][i], s[2 * p + 1][i] };
            const DoublePair w = x[p] - a[p] * state;
            s[2 * p][i] = w[0];
            s[2 * p + 1][i] = w[1];
            x[p] = a[p] * x[p] + g[p] * state;
        }

        if constexpr (chains % 2 != 0)
        {
            const double state = s[chains - 1][i];
            s[chains - 1][i] = lastX - lastA * state;
            lastX = lastA * lastX + lastG * state;
        }
    }

    for (int p = 0; p < pairs; ++p)
    {
        u[2 * p] = x[p][0];
        u[2 * p + 1] = x[p][1];
    }
    if constexpr (chains % 2 != 0)
        u[chains - 1] = lastX;
}

#if JX_ECHO_CHAIN_AVX2
#define JX_ECHO_FMA [[gnu::target ("avx2,fma")]]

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
JX_ECHO_FMA inline double runChainInLanes (double* state, double x, const RunPowers& p) noexcept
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

JX_ECHO_FMA void bankInLanes (std::array<AllpassRing*, 3> rings, double (&u)[3], double coefficient) noexcept
{
    const RunPowers p (coefficient);
    for (int i = 0; i < 3; ++i)
        u[i] = runChainInLanes (rings[(size_t) i]->entry(), u[i], p);
}

JX_ECHO_FMA void bankPairInLanes (std::array<AllpassRing*, 3> first, double (&u)[3], double firstCoefficient,
                                  std::array<AllpassRing*, 3> second, double (&v)[3], double secondCoefficient) noexcept
{
    const RunPowers p (firstCoefficient), q (secondCoefficient);
    for (int i = 0; i < 3; ++i)
    {
        u[i] = runChainInLanes (first[(size_t) i]->entry(), u[i], p);
        v[i] = runChainInLanes (second[(size_t) i]->entry(), v[i], q);
    }
}
#endif

void advanceAll (std::array<AllpassRing*, 3> rings) noexcept
{
    for (auto* ring : rings)
        ring->advance();
}
} // namespace

SpringPath runnableSpringPath (SpringPath path) noexcept
{
#if JX_ECHO_CHAIN_AVX2
    static const bool lanes = runsSimdPath (SimdPath::avx2) && __builtin_cpu_supports ("fma");
    return path == SpringPath::avx2 && lanes ? SpringPath::avx2 : SpringPath::baseline;
#else
    (void) path;
    return SpringPath::baseline;
#endif
}

SpringPath fastestSpringPath() noexcept
{
    return runnableSpringPath (SpringPath::avx2);
}

void dispersionBank (std::array<AllpassRing*, 3> rings, double (&u)[3], double coefficient, SpringPath path) noexcept
{
    const double f = heldCoefficient (coefficient);
#if JX_ECHO_CHAIN_AVX2
    if (path == SpringPath::avx2)
        bankInLanes (rings, u, f);
    else
#endif
    {
        (void) path;
        double* const states[] { rings[0]->entry(), rings[1]->entry(), rings[2]->entry() };
        runChainsInOrder<3> (states, u, { f, f, f });
    }
    advanceAll (rings);
}

void dispersionBankPair (std::array<AllpassRing*, 3> first, double (&u)[3], double firstCoefficient,
                         std::array<AllpassRing*, 3> second, double (&v)[3], double secondCoefficient, SpringPath path) noexcept
{
    const double f = heldCoefficient (firstCoefficient);
    const double h = heldCoefficient (secondCoefficient);
#if JX_ECHO_CHAIN_AVX2
    if (path == SpringPath::avx2)
        bankPairInLanes (first, u, f, second, v, h);
    else
#endif
    {
        (void) path;
        double* const states[] { first[0]->entry(), first[1]->entry(), first[2]->entry(),
                                 second[0]->entry(), second[1]->entry(), second[2]->entry() };
        double both[] { u[0], u[1], u[2], v[0], v[1], v[2] };
        runChainsInOrder<6> (states, both, { f, f, f, h, h, h });
        std::copy_n (both, 3, u);
        std::copy_n (both + 3, 3, v);
    }
    advanceAll (first);
    advanceAll (second);
}
} // namespace jx::echo
