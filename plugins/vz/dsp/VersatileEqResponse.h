#pragma once

#include "plugins/vz/dsp/VersatileEqEngine.h"

#include <array>
#include <vector>

namespace jx::vz
{
/** A band's handle on the response graph. */
struct ResponseNode
{
    int band = 1;
    bool enabled = false;
    double frequency = 1000.0, gain = 0.0, q = 1.0;
    BandType shape = BandType::None;
    bool dynamic = false;
    bool qActive = false;   // the model lets the band's Q be set
};

/** The small-signal response of an engine's six sections on a grid densified around the
    active bands. */
struct ResponseCurve
{
    std::vector<double> frequencies, total;       // Hz, dB
    std::array<std::vector<double>, slotCount> sections;   // dB, in slot order
    std::array<ResponseNode, 4> nodes {};
};

/** Points of the base grid, from 20 Hz to the top. */
constexpr int responseGridPoints = 384;
/** Points added around each active section, at most. */
constexpr int responseSectionPoints = 49;

/** The top of the grid at a rate: 0.475 x rate held within 1 kHz .. 20 kHz. */
[[nodiscard]] double responseTop (double rate) noexcept;

/** Appends the densifying points of one section (none when it is off, unless listened). */
void addSectionPoints (const VersatileEqSettings& settings, double top, std::vector<double>& frequencies, int section,
                       bool listened);

/** The response of the engine's applied designs. `enabled` false (power or EQ out) gives
    0 dB everywhere on the base grid and disabled nodes. Fills `out`, reusing its storage. */
void computeResponse (const VersatileEqEngine& engine, bool enabled, ResponseCurve& out);
} // namespace jx::vz
