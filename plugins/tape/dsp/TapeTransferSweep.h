#pragma once

#include <array>
#include <functional>
#include <vector>

namespace jx::tape
{
/** What the transfer curve depends on, as the controls' raw values. */
struct TapeEngineSnapshot
{
    float input = 0.0f, output = 0.0f, mix = 100.0f, voicing = 0.0f, speed = 2.0f, bias = 0.0f, stock = 0.0f,
          callevel = 0.0f, coloron = 1.0f, unit = 1.0f, cal = 1.0f;

    std::array<float, 11> values() const noexcept
    {
        return { input, output, mix, voicing, speed, bias, stock, callevel, coloron, unit, cal };
    }
};

/** Levels swept, dB: -60 to +6 in 2 dB steps. */
inline constexpr int transferPoints = 34;

/**
    Measures the record loop's transfer on a private machine at 12 kHz: a 997 Hz tone per level,
    its settled RMS against the input, the curve moved so its first point lies on the unity line.
    Returns [in0, out0, in1, out1, ...] in dB, or nothing when `shouldStop` asked it to stop
    (checked before every level).
*/
std::vector<float> measureTapeTransfer (const TapeEngineSnapshot& snapshot, const std::function<bool()>& shouldStop);
} // namespace jx::tape
