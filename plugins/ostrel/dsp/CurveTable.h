#pragma once

#include <array>

namespace jx::ostrel
{
/** One engineered curve: its static law, its time ranges and how hard it drives the colour. */
struct CurveRow
{
    const char* name;
    double thresholdDb, slope, kneeDb, capDb;          // cap 0 = none
    double attackMinMs, attackMaxMs;
    double releaseMinS, releaseMaxS;
    int twoStageMode;                                  // 0 off; 1 and 2 both on
    double memoryRiseS, memoryFallS, fastReleaseS;
    double colourScale;
};

/** Rows 0..7 are the ratio choices, row 8 the British curve at 1:1. */
inline constexpr int britishCurve = 8;
inline constexpr int numRatios = 8;

inline constexpr std::array<CurveRow, 9> curveTable { {
    { "1:1",         0.0,   0.0,         0.0,  0.0, 0.05, 30.0, 0.05, 3.5,  0, 0.0,  0.0,  0.0,  1.0 },
    { "2:1",         -30.0, 0.5,         15.0, 0.0, 0.05, 30.0, 0.05, 3.5,  0, 0.0,  0.0,  0.0,  1.0 },
    { "3:1",         -28.0, 2.0 / 3.0,   12.0, 0.0, 0.05, 30.0, 0.05, 3.5,  0, 0.0,  0.0,  0.0,  1.0 },
    { "4:1",         -26.0, 0.75,        8.0,  0.0, 0.05, 30.0, 0.05, 3.5,  0, 0.0,  0.0,  0.0,  1.0 },
    { "6:1",         -24.0, 5.0 / 6.0,   6.0,  0.0, 0.05, 30.0, 0.05, 3.5,  0, 0.0,  0.0,  0.0,  1.05 },
    { "10:1 Opto",   -22.0, 0.9,         4.0,  0.0, 2.0,  30.0, 0.1,  20.0, 1, 1.5,  6.0,  0.06, 1.0 },
    { "20:1",        -18.5, 0.95,        1.5,  0.0, 0.05, 30.0, 0.05, 3.0,  0, 0.0,  0.0,  0.0,  1.1 },
    { "Nuke",        -20.0, 1.0,         1.0,  0.0, 0.05, 30.0, 0.05, 1.2,  2, 0.25, 0.45, 0.08, 1.25 },
    { "British 1:1", -26.0, 0.935,       3.0,  11.0, 0.05, 30.0, 0.02, 0.35, 2, 0.3,  0.5,  0.05, 2.0 },
} };

/** The harmonic colour of one audio mode (Clean, Dist 2, Dist 3). */
struct ColourStageConstants
{
    double odd, even, grWeight, rail;
};

inline constexpr std::array<ColourStageConstants, 3> colourStageTable { {
    { 0.12, 0.02,  0.4, 6.3 },
    { 0.25, 0.09,  1.5, 5.6 },
    { 3.2,  0.012, 1.8, 4.2 },
} };

/** The controls a curve channel follows, as the processor reads them once per block. */
struct CurveSettings
{
    int ratioIndex = 4;
    bool british = false;
    int audioMode = 0;              // 0 Clean, 1 Dist 2, 2 Dist 3
    bool audioHighPass = false;
    double attack = 5.0;            // dial position 0..10
    double release = 5.0;           // dial position 0..10
    bool detectorHighPass = false;
    bool detectorBand = false;
    bool colour = true;
    double distortionTrim = 1.0;    // 0.5..2
};

/** The curve a setting selects: its ratio row, or the British curve for British at 1:1. */
[[nodiscard]] int curveIndexFor (int ratioIndex, bool british) noexcept;

/** Dial 0..10 mapped geometrically onto the row's range: min x (max/min)^(dial/10). */
[[nodiscard]] double effectiveAttackMs (const CurveRow& row, double dial) noexcept;

/** The same for the release, shortened by 0.28 in British mode at every ratio but 1:1. */
[[nodiscard]] double effectiveReleaseSeconds (const CurveRow& row, double dial, bool british, int ratioIndex) noexcept;

/** The ratio a slope stands for; slopes of (nearly) 1 read as 1e9, the limiter. */
[[nodiscard]] double ratioForSlope (double slope) noexcept;

/** Dials clamped to 0..10 and the trim to 0.5..2, non-finite values to their defaults. */
[[nodiscard]] CurveSettings sanitised (CurveSettings settings) noexcept;
} // namespace jx::ostrel
