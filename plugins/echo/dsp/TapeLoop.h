#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace jx::echo
{
/** Catmull-Rom through y0 .. y3 at t (0 at y1, 1 at y2). */
[[nodiscard]] inline double catmullRom (double y0, double y1, double y2, double y3, double t) noexcept
{
    return y1 + t * (0.5 * (y2 - y0) + t * ((y0 - 2.5 * y1 + 2.0 * y2 - 0.5 * y3) + t * (1.5 * (y1 - y2) + 0.5 * (y3 - y0))));
}

/** One lane of the tape loop: 22 inches at 24000 cells an inch, read and written by cell position. */
class TapeLoop
{
public:
    static constexpr int cellsPerInch = 24000;
    static constexpr int cells = 22 * cellsPerInch;

    void allocate() { data.assign ((size_t) cells, 0.0f); }
    void clear() noexcept { std::fill (data.begin(), data.end(), 0.0f); }

    /** The cell index of any position (negative ones wrap too). */
    [[nodiscard]] static std::int64_t wrap (std::int64_t cell) noexcept
    {
        const auto m = cell % cells;
        return m < 0 ? m + cells : m;
    }

    /** The loop at a fractional cell position, Catmull-Rom between the four nearest cells. */
    [[nodiscard]] double read (double position) const noexcept
    {
        double a = position - std::floor (position / cells) * cells;
        int i = (int) a;
        if (i >= cells || i < 0)
            i = 0;
        const double f = a - i;
        const int before = i == 0 ? cells - 1 : i - 1;
        const int after = i + 1 < cells ? i + 1 : i + 1 - cells;
        const int twoAfter = i + 2 < cells ? i + 2 : i + 2 - cells;
        const float* d = data.data();
        return catmullRom (d[before], d[i], d[after], d[twoAfter], f);
    }

    float& cell (std::int64_t index) noexcept { return data[(size_t) wrap (index)]; }
    float cellValue (std::int64_t index) const noexcept { return data[(size_t) wrap (index)]; }
    bool isAllocated() const noexcept { return ! data.empty(); }

private:
    std::vector<float> data;
};
} // namespace jx::echo
