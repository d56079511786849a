#pragma once

#include "shell/dsp/IntegerMix.h"

#include <cstdint>

namespace jx::tape
{
/** The machine's small generator (xorshift32): one step, returned in -1..1. A state that reaches
    0 would stay there, so it is replaced (and stored) as a fixed odd constant. */
[[nodiscard]] inline double nextUniform (std::uint32_t& state) noexcept
{
    auto s = xorshift32 (state);
    if (s == 0)
        s = 0x6d2b79f5u;
    state = s;
    return (double) (s >> 8) * 2.0 / 16777215.0 - 1.0;
}

/** lowbias32 with the zero rule: turns a tagged value into a generator seed. */
[[nodiscard]] constexpr std::uint32_t seedFrom (std::uint32_t x) noexcept
{
    return mixSeed (x);
}
} // namespace jx::tape
