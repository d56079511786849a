#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace jx::strip
{
/** The signal's peak per sample at the strip's three stage boundaries, max(|L|, |R|) (|L| on a
    mono bus), for the meters and the curve display. Sized in prepare. */
class StageTraces
{
public:
    static constexpr int numTaps = 3;

    void prepare (int maxBlock)
    {
        for (auto& row : rows)
            row.assign ((size_t) std::max (maxBlock, 1), 0.0f);
    }

    /** Records tap `tap` for numSamples samples (at most the prepared block); right may be null. */
    void record (int tap, const float* left, const float* right, int numSamples) noexcept
    {
        auto& row = rows[(size_t) tap];
        const auto n = std::min ((size_t) std::max (numSamples, 0), row.size());
        for (size_t i = 0; i < n; ++i)
            row[i] = right != nullptr ? std::max (std::abs (left[i]), std::abs (right[i])) : std::abs (left[i]);
    }

    const float* row (int tap) const noexcept { return rows[(size_t) tap].data(); }

private:
    std::array<std::vector<float>, numTaps> rows;
};
} // namespace jx::strip
