#pragma once

#include "shell/dsp/DoublePair.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace jx::echo
{
/** floor without the library call (the baseline instruction set has no rounding instruction);
    for the loop's positions, far inside the range of a 64-bit integer. */
[[nodiscard]] inline double floorOf (double x) noexcept
{
    const auto t = (double) (std::int64_t) x;
    return t > x ? t - 1.0 : t;
}

/** Catmull-Rom through y0 .. y3 at t (0 at y1, 1 at y2), for one value or a pair. */
template <typename Value, typename Position>
[[nodiscard]] inline Value catmullRom (Value y0, Value y1, Value y2, Value y3, Position t) noexcept
{
    return y1 + t * (0.5 * (y2 - y0) + t * ((y0 - 2.5 * y1 + 2.0 * y2 - 0.5 * y3) + t * (1.5 * (y1 - y2) + 0.5 * (y3 - y0))));
}

/**
    The tape loop, both lanes (left and right) side by side in each cell: 22 inches at 24000
    cells an inch, read and written by cell position.
*/
class TapeLoop
{
public:
    static constexpr int cellsPerInch = 24000;
    static constexpr int cells = 22 * cellsPerInch;

    void allocate() { data.assign ((size_t) cells * 2, 0.0f); }
    void clear() noexcept { std::fill (data.begin(), data.end(), 0.0f); }

    /** The cell index of any position (negative ones wrap too). */
    [[nodiscard]] static std::int64_t wrap (std::int64_t cell) noexcept
    {
        const auto m = cell % cells;
        return m < 0 ? m + cells : m;
    }

    /** Both lanes at a fractional cell position, Catmull-Rom between the four nearest cells. */
    [[nodiscard]] DoublePair read (double position) const noexcept
    {
        const double a = position - floorOf (position * (1.0 / cells)) * cells;
        int i = (int) a;
        if (i >= cells || i < 0)
            i = 0;
        const double f = a - i;
        const int before = i == 0 ? cells - 1 : i - 1;
        const int after = i + 1 < cells ? i + 1 : i + 1 - cells;
        const int twoAfter = i + 2 < cells ? i + 2 : i + 2 - cells;
        return catmullRom (pairAt (before), pairAt (i), pairAt (after), pairAt (twoAfter), f);
    }

    /** Both lanes of a cell (the index already wrapped). */
    float* cell (std::int64_t wrappedIndex) noexcept { return data.data() + 2 * wrappedIndex; }

    float cellValue (int lane, std::int64_t index) const noexcept { return data[(size_t) (2 * wrap (index) + (lane > 0 ? 1 : 0))]; }
    bool isAllocated() const noexcept { return ! data.empty(); }

private:
    DoublePair pairAt (int i) const noexcept
    {
        const float* d = data.data() + 2 * i;
        return DoublePair { d[0], d[1] };
    }

    std::vector<float> data;
};
} // namespace jx::echo
