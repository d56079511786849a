#pragma once

#include "SpringParts.h"

#include <array>

namespace jx::echo
{
/**
    How the spring tank computes its allpass chains and its input saturation's log cosh.

    `baseline` runs each chain section after section, as the sections are written: w = x - f s,
    y = f x + (1 - f^2) s, and takes log cosh from the maths library. `avx2` (AVX2 with fused
    multiply-add) splits each chain into four runs of eight sections, one per vector lane: the
    part that does not depend on the chain's input (the states' own contribution) is worked out
    first, the input then joins every section with one multiply-add. The chain's input no longer
    waits on 32 sections in a row, which is what the tank's loop waited on. It also takes both
    channels' log cosh at once from arithmetic alone. The two paths differ by rounding (the
    tank's tests hold them within 1e-7 of each other; the delay lines' single-precision samples
    absorb most of it).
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

/**
    Passes one sample of each spring through its ring's chain of allpass sections, then moves
    every ring on. The coefficient is held to ±0.92.
*/
void dispersionBank (std::array<AllpassRing*, 3> rings, double (&u)[3], double coefficient, SpringPath path) noexcept;

/** Two independent banks at once (the springs' two delay-line inputs). */
void dispersionBankPair (std::array<AllpassRing*, 3> first, double (&u)[3], double firstCoefficient,
                         std::array<AllpassRing*, 3> second, double (&v)[3], double secondCoefficient, SpringPath path) noexcept;
} // namespace jx::echo
