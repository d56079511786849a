#pragma once

#include "SpringParts.h"

#include <algorithm>
#include <array>

namespace jx::echo
{
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define JX_ECHO_LANES 1
#define JX_ECHO_LANES_TARGET [[gnu::target ("avx2,fma")]]
#else
#define JX_ECHO_LANES 0
#define JX_ECHO_LANES_TARGET
#endif

/**
    How the echo engine and its spring tank compute.

    `baseline` is the reference: each allpass chain runs section after section, as the sections
    are written (w = x - f s, y = f x + (1 - f^2) s), log cosh comes from the maths library, and
    nothing is fused. `avx2` (AVX2 with fused multiply-add, chosen at run time) splits each chain
    into four runs of eight sections, one per vector lane: the part that does not depend on the
    chain's input (the states' own contribution) is worked out first, the input then joins every
    section with one multiply-add, so it no longer waits on 32 sections in a row. It takes both
    input channels' log cosh at once from arithmetic alone, and the engine's and the tank's
    samples are built for AVX2, where the compiler may fuse any multiply and add. The two differ
    by rounding only: the tests hold the tank's outputs within 1e-7 and the engine's within one
    float step of each other (the delay lines' single-precision samples absorb most of it).
*/
enum class SpringPath
{
    baseline,
    avx2
};

/** The fastest path this processor runs. */
SpringPath fastestSpringPath() noexcept;

/** `path` when this processor runs it, else the baseline. */
SpringPath runnableSpringPath (SpringPath path) noexcept;

/** The dispersion coefficient as the chains take it: held to ±0.92. */
inline double dispersionCoefficient (double coefficient) noexcept
{
    return std::clamp (coefficient, -0.92, 0.92);
}

/** Moves each ring on to its next entry. */
inline void advance (std::array<AllpassRing*, 3> rings) noexcept
{
    for (auto* ring : rings)
        ring->advance();
}

/**
    Passes one sample of each spring through its ring's chain of allpass sections, section after
    section, then moves every ring on (the baseline path; DispersionLanes.h has the AVX2 one).
*/
void dispersionBank (std::array<AllpassRing*, 3> rings, double (&u)[3], double coefficient) noexcept;

/** Two independent banks at once (the springs' two delay-line inputs). */
void dispersionBankPair (std::array<AllpassRing*, 3> first, double (&u)[3], double firstCoefficient,
                         std::array<AllpassRing*, 3> second, double (&v)[3], double secondCoefficient) noexcept;
} // namespace jx::echo
