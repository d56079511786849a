#pragma once

#include "plugins/vz/dsp/VersatileEqSettings.h"

#include <array>

namespace jx::vz
{
/** One normalised second-order section (a0 = 1); the default passes its input unchanged. */
struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;

    [[nodiscard]] bool operator== (const Biquad&) const = default;

    /** Linear magnitude at angular frequency w (radians per sample). */
    [[nodiscard]] double magnitudeAt (double w) const noexcept;
};

/** The designed filter of one slot: up to two sections; none passes the signal unchanged. */
struct SectionDesign
{
    std::array<Biquad, 2> sections {};
    int sectionCount = 0;
    BandType type = BandType::None;

    /** Linear magnitude of the slot's sections at `frequency` Hz (1 for an empty slot). */
    [[nodiscard]] double magnitudeAt (double frequency, double rate) const noexcept;
};

/** The six slots in signal order: high-pass, bands 1 to 4, low-pass. */
using SlotDesigns = std::array<SectionDesign, 6>;
constexpr int slotCount = 6;

[[nodiscard]] SlotDesigns designAllSections (const VersatileEqSettings& voiced, double rate) noexcept;
[[nodiscard]] SectionDesign designPassCascade (BandType type, double frequency, int slope, double rate) noexcept;

[[nodiscard]] Biquad designFirstOrder (BandType type, double frequency, double rate) noexcept;
[[nodiscard]] Biquad designPassFilter (BandType type, double frequency, double q, double rate) noexcept;
[[nodiscard]] Biquad designBell (double frequency, double gainDb, double q, double rate) noexcept;
[[nodiscard]] Biquad designShelf (BandType type, double frequency, double gainDb, double shelfSlope, double rate) noexcept;
[[nodiscard]] Biquad designNotch (double frequency, double q, double rate) noexcept;
[[nodiscard]] Biquad designBandPass (double frequency, double q, double rate) noexcept;

/** The normalised set, or pass-through when a0 is (near) zero or any quotient is not finite. */
[[nodiscard]] Biquad makeBiquad (double b0, double b1, double b2, double a0, double a1, double a2) noexcept;

/** The nearest of 6, 12, 18 and 24 dB/octave; ties keep the lower slope. */
[[nodiscard]] int snapSlope (int dbPerOctave) noexcept;

/** A design frequency: 1000 Hz when not finite, held within 5 Hz .. 0.475 x rate. */
[[nodiscard]] double clampFrequency (double frequency, double rate) noexcept;

/** The shelf slope S a model's shelves are designed with. */
[[nodiscard]] double shelfSlopeFor (int model, double q) noexcept;
} // namespace jx::vz
