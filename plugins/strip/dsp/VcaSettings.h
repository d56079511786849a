#pragma once

#include "plugins/strip/dsp/CompSlotControls.h"

#include <array>

namespace jx::strip
{
/** The VCA engine's detector laws, cell types and timing choices. */
namespace vca
{
enum Law { consoleBus = 0, rmsPunch = 1 };
enum Cell { earlyCan = 0, modernIc = 1 };

inline constexpr std::array<double, 6> attackMs { 0.1, 0.3, 1.0, 3.0, 10.0, 30.0 };
inline constexpr std::array<double, 4> releaseSeconds { 0.1, 0.3, 0.6, 1.2 };
inline constexpr int autoReleaseChoice = 4;     // "Auto": 1.2 s with the two-speed release
inline constexpr std::array<double, 4> sidechainHz { 0.0, 60.0, 100.0, 200.0 };

/** "Console Bus" works in three ratio classes, each with its own ratio, threshold offset and knee. */
struct RatioClass
{
    double ratio, thresholdOffsetDb, kneeDb;
};

inline constexpr std::array<RatioClass, 3> ratioClasses { { { 2.0, -3.0, 6.0 }, { 4.0, 0.0, 4.0 }, { 10.0, 3.0, 2.0 } } };

/** Class 0 below 3:1, class 1 below 7:1, class 2 above. */
[[nodiscard]] constexpr const RatioClass& ratioClassFor (double ratio) noexcept
{
    return ratioClasses[ratio < 3.0 ? 0 : (ratio < 7.0 ? 1 : 2)];
}
} // namespace vca

/** The VCA engine's configuration, from a slot's controls, held in range. */
struct VcaSettings
{
    int law = vca::consoleBus;
    int cell = vca::modernIc;
    double threshold = -18.0;   // dB, -60..0
    double ratio = 4.0;         // 1..100
    double attack = 10.0;       // ms, one of the attack choices
    double release = 1.2;       // s, one of the release choices
    bool autoRelease = true;
    bool overEasy = true;
    double sidechainHz = 0.0;   // 0 (off), 60, 100 or 200
    double feedthrough = 1.0;   // 0..2
    double symmetry = 0.0;      // -1..1
    int unit = 1;               // 1..8
    double pair = 0.0;          // 0..1

    /** Values that are not numbers take the controls' defaults. */
    [[nodiscard]] static VcaSettings fromControls (const CompSlotControls& controls) noexcept;
};
} // namespace jx::strip
