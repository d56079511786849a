#pragma once

#include <array>
#include <cstddef>

namespace jx::clamp
{
static constexpr int numSlots = 3;
static constexpr int numOrders = 6;

/** Which slot (0 A, 1 B, 2 C) runs at chain positions 1, 2 and 3, for each value of "order". */
inline constexpr std::array<std::array<int, numSlots>, numOrders> orderTable { {
    { 0, 1, 2 },   // A-B-C
    { 0, 2, 1 },   // A-C-B
    { 1, 0, 2 },   // B-A-C
    { 1, 2, 0 },   // B-C-A
    { 2, 0, 1 },   // C-A-B
    { 2, 1, 0 },   // C-B-A
} };

/** The slots in running order for an order value; one outside 0..5 runs the nearest order. */
[[nodiscard]] constexpr const std::array<int, numSlots>& slotsInOrder (int order) noexcept
{
    return orderTable[(std::size_t) (order < 0 ? 0 : (order >= numOrders ? numOrders - 1 : order))];
}

/** The load one slot's engine puts on the supply rail. */
struct EngineDraw
{
    float idle;
    float level;
};

/** Indexed by engine: 0 Opto, 1 Mu, 2 FET, 3 VCA. */
inline constexpr std::array<EngineDraw, 4> engineDrawTable { {
    { 0.30f, 0.30f },
    { 0.50f, 0.60f },
    { 0.30f, 0.40f },
    { 0.40f, 0.50f },
} };

/** The draw of an engine; anything but Mu, FET or VCA counts as Opto. */
[[nodiscard]] constexpr const EngineDraw& engineDraw (int engine) noexcept
{
    return engineDrawTable[(std::size_t) (engine >= 1 && engine <= 3 ? engine : 0)];
}
} // namespace jx::clamp
