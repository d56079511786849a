#include "shell/dsp/FastMath.h"

#include <cmath>

namespace jx::fast_math_detail
{
namespace
{
Log2Steps makeLog2Steps() noexcept
{
    Log2Steps steps {};
    for (int i = 0; i < Log2Steps::count; ++i)
    {
        const double centre = 1.0 + (i + 0.5) / Log2Steps::count;
        steps.inverseCentre[i] = 1.0 / centre;
        // The reciprocal as stored is what the series corrects, so its own logarithm is kept.
        steps.log2Centre[i] = -std::log2 (steps.inverseCentre[i]);
    }
    return steps;
}

Exp2Steps makeExp2Steps() noexcept
{
    Exp2Steps steps {};
    for (int i = 0; i < Exp2Steps::count; ++i)
        steps.power[i] = std::exp2 ((double) i / Exp2Steps::count);
    return steps;
}
} // namespace

const Exp2Steps exp2Steps = makeExp2Steps();
const Log2Steps log2Steps = makeLog2Steps();
} // namespace jx::fast_math_detail
