#pragma once

#include <array>
#include <cstddef>

namespace jx::pre
{
/** Points across the grid input level -30..+30 of one valve feedback table. */
inline constexpr int ladderPoints = 1025;

/** One table per gain-switch position: closed-loop gains 14, 18, ..., 58 dB. */
inline constexpr int ladderCount = 12;

using LadderTable = std::array<double, ladderPoints>;
using LadderTables = std::array<LadderTable, ladderCount>;

/** Plate-voltage swing of one triode stage for a grid voltage, softly limited to +-255 V. */
[[nodiscard]] double triodeStage (double gridVolts) noexcept;

/** The two-stage open-loop amplifier (half the first swing drives the second); non-inverting. */
[[nodiscard]] double twoStageAmplifier (double gridVolts) noexcept;

/** Small-signal gain of the open-loop amplifier (about 1032). */
[[nodiscard]] double openLoopGain() noexcept;

/** Feedback fraction that closes the open loop of gain `openLoop` at `closedLoopDb`. */
[[nodiscard]] double feedbackFraction (double openLoop, double closedLoopDb) noexcept;

/** Solves every table's feedback loop over the grid and normalises each to unit slope at 0. */
void buildTubeLadders (LadderTables& tables) noexcept;

/** The tables every engine reads: solved once per process, on first use, thread-safely. */
[[nodiscard]] const LadderTables& tubeLadders();

/** The table's value at x (clamped to -30..30), by linear interpolation. */
[[nodiscard]] inline double lookupLadder (const LadderTable& table, double x) noexcept
{
    x = x < -30.0 ? -30.0 : (x > 30.0 ? 30.0 : x);
    const double pos = (x + 30.0) / 60.0 * 1024.0;
    int i = (int) pos;
    i = i < 0 ? 0 : (i > 1023 ? 1023 : i);
    return table[(std::size_t) i] + (table[(std::size_t) i + 1] - table[(std::size_t) i]) * (pos - i);
}
} // namespace jx::pre
