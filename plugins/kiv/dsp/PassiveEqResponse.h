#pragma once

namespace jx::kiv
{
class PassiveEqChannel;

/** Level of the floor a response is drawn at, dB. */
inline constexpr double responseFloorDb = -180.0;

/** Small-signal gain of a channel's networks with their make-up and termination gains at a
    frequency (valve stages, transformers and core saturation left out). */
[[nodiscard]] double passiveEqResponseGain (const PassiveEqChannel& channel, double hz) noexcept;

/** A gain in dB, with anything not above 1e-9 (NaN included) at the floor. */
[[nodiscard]] double responseLevelDb (double gain) noexcept;
} // namespace jx::kiv
