#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

namespace jx::kiv
{
/** Output valve of a recovery stage. */
enum class ValveOutput
{
    pushPull = 0,     // program stage
    singleEnded = 1,  // mid-range stage
};

/**
    What a valve recovery stage solves offline: the first triode's operating point and plate
    curve, and one closed-loop transfer table per feedback setting. They depend only on the
    output type, the table range and the closed-loop gain, so each combination is built once per
    process and shared read-only by every stage that uses it.
*/
struct ValveTables
{
    static constexpr int size = 2049;
    static constexpr int feedbackSettings = 5;
    static constexpr std::array<double, feedbackSettings> feedbackMultipliers { 0.08, 0.75, 1.0, 1.5, 3.0 };
    static constexpr double gridSpan = 12.0;   // gridTable covers -12..+12 V

    ValveOutput output = ValveOutput::pushPull;
    double range = 4.0;
    double gain = 0.0;

    double cathodeBias = 1.5;
    double plateIdle = 220.0;
    double pushPullIdle = 0.0;
    double singleEndedIdle = 0.0;

    std::array<double, size> grid {};
    std::array<std::array<double, size>, feedbackSettings> transfer {};

    /** The first triode's plate voltage for a grid voltage, at the present cathode bias. */
    [[nodiscard]] double plateVoltage (double grid) const noexcept;

    /** Output of both valves without feedback for a first-stage grid voltage (needs grid). */
    [[nodiscard]] double openLoop (double grid) const noexcept;

    /** Solves everything for these three inputs. Expensive: tenths of a second. */
    void build (ValveOutput outputType, double tableRange, double closedLoopGain);
};

/** The tables for these inputs, built on first request and kept for the life of the process.
    Thread-safe; may allocate, so callers ask before the audio thread needs them. */
[[nodiscard]] const ValveTables& sharedValveTables (ValveOutput output, double range, double gain);

/** All zero: a stage that was never prepared outputs silence. */
[[nodiscard]] const ValveTables& silentValveTables() noexcept;

/** Linear interpolation in a 2049-point table at a position in entries; a position that is not
    a number or lies below the table counts as its lowest value, one above as its highest. */
[[nodiscard]] inline double interpolateTable (const std::array<double, ValveTables::size>& table, double position) noexcept
{
    constexpr double last = ValveTables::size - 1;
    if (! (position >= 0.0))
        position = 0.0;
    else if (position > last)
        position = last;
    const int i = std::min ((int) position, ValveTables::size - 2);
    return table[(size_t) i] + (position - i) * (table[(size_t) i + 1] - table[(size_t) i]);
}
} // namespace jx::kiv
