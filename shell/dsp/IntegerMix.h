#pragma once

#include <cstdint>

namespace jx
{
/** lowbias32, a cheap integer mixer with good avalanche, with the zero rule: a zero result (which
    would stall a generator seeded from it) is replaced by a fixed odd constant. */
[[nodiscard]] constexpr std::uint32_t mixSeed (std::uint32_t x) noexcept
{
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x == 0 ? 0x6d2b79f5u : x;
}

/** One step of the xorshift32 generator (13, 17, 5). */
[[nodiscard]] constexpr std::uint32_t xorshift32 (std::uint32_t x) noexcept
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}
} // namespace jx
