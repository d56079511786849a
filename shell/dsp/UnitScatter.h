#pragma once

#include "shell/dsp/IntegerMix.h"

#include <algorithm>
#include <cstdint>

namespace jx
{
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

/** The unit a stereo pair's right channel drifts toward: two places up the rack, wrapping
    (unit 8 pairs with 2); units outside 1..8 count as the nearest of them. */
[[nodiscard]] constexpr int partnerUnit (int unit) noexcept
{
    return (std::clamp (unit, 1, 8) + 1) % 8 + 1;
}

/** The part of the rack's supply movement a circuit hears: a supply factor g (1 = nominal)
    moves the circuit's rail by share k of its distance from 1, (g - 1) k + 1. Computed in the
    caller's own types (the one in the share's), so each circuit keeps its rounding; a lane
    vector of supplies works as well as a scalar. */
template <typename Supply, typename Share>
[[nodiscard]] constexpr auto railShare (Supply supply, Share share) noexcept
{
    return (supply - Share (1)) * share + Share (1);
}
} // namespace jx
