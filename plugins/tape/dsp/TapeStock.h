#pragma once

namespace jx::tape
{
/** The constants of one tape formulation: its hysteresis shape, how hard it records, how loud it
    plays back, how early it self-erases, its hiss and how it takes head wear. */
struct TapeStock
{
    double k;            // pinning
    double a;            // Langevin shape
    double inverseA;     // 1 / a, stored exactly
    double c;            // reversibility
    double alpha;        // mean-field coupling
    double drive;        // record sensitivity
    double biasLevel;    // bias amplitude at bias 0
    double output;       // replay output scale
    double erasure;      // self-erasure onset scale
    double hissDb;
    double wear;         // head-wear divisor
};

inline constexpr TapeStock tapeStocks[3] {
    { 0.51 / 7.0, 0.44 / 7.0, 175.0 / 11.0, 0.17, 0.0016, 0.2058, 0.204, 0.7001, 1.0, -76.0, 1.0 },    // "456"
    { 0.08, 0.44 / 7.0, 175.0 / 11.0, 0.17, 0.0016, 0.1137, 0.207, 1.2753, 1.82, -73.0, 1.0 },         // "GP9"
    { 0.07, 0.46 / 7.0, 350.0 / 23.0, 0.15, 0.0019, 0.2964, 0.22, 0.5257, 0.78, -68.0, 1.2 },          // "Old Reel"
};

/** The stock for an index, clamped into the table. */
[[nodiscard]] constexpr const TapeStock& tapeStock (int index) noexcept
{
    return tapeStocks[index < 0 ? 0 : (index > 2 ? 2 : index)];
}
} // namespace jx::tape
