#include "DispersionChains.h"

#include "shell/dsp/DoublePair.h"
#include "shell/dsp/SimdPath.h"

#include <algorithm>
#include <cmath>

namespace jx::echo
{
namespace
{
constexpr int sections = AllpassRing::sections;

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

} // namespace

SpringPath runnableSpringPath (SpringPath path) noexcept
{
#if JX_ECHO_LANES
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

void dispersionBank (std::array<AllpassRing*, 3> rings, double (&u)[3], double coefficient) noexcept
{
    const double f = dispersionCoefficient (coefficient);
    double* const states[] { rings[0]->entry(), rings[1]->entry(), rings[2]->entry() };
    runChainsInOrder<3> (states, u, { f, f, f });
    advance (rings);
}

void dispersionBankPair (std::array<AllpassRing*, 3> first, double (&u)[3], double firstCoefficient,
                         std::array<AllpassRing*, 3> second, double (&v)[3], double secondCoefficient) noexcept
{
    const double f = dispersionCoefficient (firstCoefficient);
    const double h = dispersionCoefficient (secondCoefficient);
    double* const states[] { first[0]->entry(), first[1]->entry(), first[2]->entry(),
                             second[0]->entry(), second[1]->entry(), second[2]->entry() };
    double both[] { u[0], u[1], u[2], v[0], v[1], v[2] };
    runChainsInOrder<6> (states, both, { f, f, f, h, h, h });
    std::copy_n (both, 3, u);
    std::copy_n (both + 3, 3, v);
    advance (first);
    advance (second);
}
} // namespace jx::echo
