/*
 * Evaluates the Langevin function and its slope by closed form or series, then samples both at
 * 4097 points into two table layouts, shared through get().
 */
#include "LangevinTables.h"

namespace jx::tape
{
double LangevinTables::langevin (double x) noexcept
{
    // At x = 0.001 both closed-form terms are near 1000 yet differ by only 0.00033, so subtracting
    // them loses digits.
    if (std::abs (x) < 0.001)
    {
        const double x2 = x * x;
        return x / 3.0 - x * x2 / 45.0 + 2.0 * x * x2 * x2 / 945.0;
    }
    return 1.0 / std::tanh (x) - 1.0 / x;
}

double LangevinTables::langevinSlope (double x) noexcept
{
    if (std::abs (x) < 0.001)
    {
        const double x2 = x * x;
        return 1.0 / 3.0 - x2 / 15.0 + 2.0 * x2 * x2 / 189.0;
    }
    const double s = std::sinh (x);
    return 1.0 / (x * x) - 1.0 / (s * s);
}

LangevinTables::LangevinTables()
{
    std::array<double, size + 1> value {}, slope {};
    for (int i = 0; i <= size; ++i)
    {
        const double x = range * i / size;
        value[(size_t) i] = langevin (x);
        slope[(size_t) i] = langevinSlope (x);
    }
    for (int i = 0; i <= size; ++i)
    {
        // The last entry has no neighbour, so its steps are 0; lookup() stops at index size - 1.
        const int next = i < size ? i + 1 : i;
        entries[(size_t) i] = { value[(size_t) i], value[(size_t) next] - value[(size_t) i],
                                slope[(size_t) i], slope[(size_t) next] - slope[(size_t) i] };
        packed[2 * (size_t) i] = value[(size_t) i];
        packed[2 * (size_t) i + 1] = slope[(size_t) i];
    }
}

const LangevinTables& LangevinTables::get()
{
    static const LangevinTables tables;
    return tables;
}
} // namespace jx::tape
