#pragma once

#include "plugins/vz/dsp/VersatileEqSettings.h"

#include <span>

namespace jx::vz
{
/** The settings as the selected model's hardware would realise them: every field sanitised
    (non-finite values replaced, ranges clamped), then stepped frequencies and gains, fixed or
    gain-dependent Q, fixed slopes and the filters and bands the model lacks switched off. */
[[nodiscard]] VersatileEqSettings applyModelVoicing (VersatileEqSettings settings, double rate) noexcept;

/** The sanitising every record gets (used as is for the two pass filters). */
void sanitiseFilterRecord (VersatileEqBand& record, double rate) noexcept;

/** The entry of `table` nearest to `value`; a value exactly between two takes the earlier one. */
[[nodiscard]] float snapToTable (float value, std::span<const float> table) noexcept;

/** Discrete 550: the proportional Q of a (snapped) gain. */
[[nodiscard]] constexpr double discreteQ (double gainDb) noexcept { return 0.65 + 0.105 * (gainDb < 0 ? -gainDb : gainDb); }

/** Console G: the Q of a mid band grows with its boost or cut, up to 1.75 times at 18 dB. */
[[nodiscard]] constexpr double consoleGQ (double gainDb, double baseQ) noexcept
{
    return (1.0 + (gainDb < 0 ? -gainDb : gainDb) * 0.75 / 18.0) * baseQ;
}
} // namespace jx::vz
