#pragma once

#include "SpringParts.h"

#include <array>

namespace jx::echo
{
/**
    How the springs' allpass chains are computed.

    `baseline` runs each chain section after section, as the sections are written: w = x - f s,
    y = f x + (1 - f^2) s. `avx2` (AVX2 with fused multiply-add) splits each chain into four runs
    of eight sections, one per vector lane: the part that does not depend on the chain's input
    (the states' own contribution) is worked out first, the input then joins every section with
    one multiply-add. The chain's input no longer waits on 32 sections in a row, which is what
    the tank's loop waited on. The sums are grouped differently, so the two differ by rounding
    (of the order of 1e-15 of the signal); the tank's tests hold both to each other.
*/
enum class ChainPath
{
    baseline,
    avx2
};

/** The fastest path this processor runs. */
ChainPath fastestChainPath() noexcept;

/** `path` when this processor runs it, else the baseline. */
ChainPath runnableChainPath (ChainPath path) noexcept;

/**
    Passes one sample of each spring through its ring's chain of allpass sections, then moves
    every ring on. The coefficient is held to ±0.92.
*/
void dispersionBank (std::array<AllpassRing*, 3> rings, double (&u)[3], double coefficient, ChainPath path) noexcept;

/** Two independent banks at once (the springs' two delay-line inputs). */
void dispersionBankPair (std::array<AllpassRing*, 3> first, double (&u)[3], double firstCoefficient,
                         std::array<AllpassRing*, 3> second, double (&v)[3], double secondCoefficient, ChainPath path) noexcept;
} // namespace jx::echo
