/*
 * Fills the Langevin table that coreLangevinPoint interpolates and gives a core its reset and its
 * saturation reading; the stepping itself is inline in the header.
 */
#include "plugins/kiv/dsp/MagneticCore.h"

#include <algorithm>
#include <cmath>

namespace jx::kiv
{
CoreLangevinTables makeCoreLangevinTables()
{
    CoreLangevinTables t;
    for (int i = 0; i < CoreLangevinTables::size; ++i)
    {
        const double x = i * CoreLangevinTables::step;
        // At x = 0 both closed forms are a difference of infinities, so the limits x/3 and 1/3
        // stand in. With a step of 1/256 only entry 0 comes here.
        if (std::abs (x) < 1.0e-4)
        {
            t.value[(size_t) i] = x / 3.0;
            t.slope[(size_t) i] = 1.0 / 3.0;
        }
        else
        {
            const double sh = std::sinh (x);
            t.value[(size_t) i] = 1.0 / std::tanh (x) - 1.0 / x;
            t.slope[(size_t) i] = 1.0 / (x * x) - 1.0 / (sh * sh);
        }
    }
    return t;
}


double coreLangevin (double x) noexcept
{
    return coreLangevinPoint (x).value;
}

double coreLangevinSlope (double x) noexcept
{
    return coreLangevinPoint (x).slope;
}

// Leaves inUse and the network's element alone: updateValues and a rebuild must follow before the
// network has the nominal inductance.
void SaturatingInductor::clear() noexcept
{
    magnetisation = previousField = previousCurrent = 0.0;
    slope = core::initialSlope;
}

double SaturatingInductor::saturation() const noexcept
{
    return std::abs (magnetisation) / core::saturation;
}
} // namespace jx::kiv
