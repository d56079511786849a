#pragma once

#include "shell/dsp/IntegerMix.h"

#include <cstdint>

namespace jx
{
/** The unit a unit's pair drift leans towards: two numbers higher, wrapping (7 -> 1, 8 -> 2). */
[[nodiscard]] constexpr int partnerUnit (int unit) noexcept
{
    unit = unit < 1 ? 1 : unit > 8 ? 8 : unit;
    return ((unit + 1) % 8) + 1;
}

/** A unit's deterministic deviation for one stream of values, in -1..1: the same for the same
    unit and stream tag in every plug-in and on every machine; unit 1 (the nominal unit) and
    below give 0. */
[[nodiscard]] constexpr double unitScatter (int unit, std::uint32_t streamTag) noexcept
{
    if (unit <= 1)
        return 0.0;

    const auto h = mixSeed ((std::uint32_t) unit * 0x9e3779b9u);
    const auto g = mixSeed (h ^ streamTag);
    return (double) g / 4294967295.0 * 2.0 - 1.0;
}
} // namespace jx
