#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace jx::vz
{
/** Equal values; a NaN equals nothing (so a broken setting always counts as a change). */
[[nodiscard]] inline bool sameValue (float a, float b) noexcept
{
    return ! (a < b || b < a || std::isunordered (a, b));
}

/** What a filter slot is designed as. */
enum class BandType : std::int32_t { None = 0, HighPass = 1, LowShelf = 2, Bell = 3, Notch = 4, HighShelf = 5, LowPass = 6 };

/** One band or pass filter as the user set it (the engine sanitises and voices it). */
struct VersatileEqBand
{
    bool on = true;
    BandType type = BandType::Bell;
    float frequency = 1000.0f;   // Hz
    float gain = 0.0f;           // dB
    float q = 0.70710677f;
    std::int32_t slope = 12;     // dB per octave: 6, 12, 18 or 24 (the pass filters)
    bool dynamic = false;
    float threshold = -30.0f;    // dBFS at the engine's input
    float baseQ = 1.0f;          // the sanitised Q before a model reshaped it

    /** Equal in every field but baseQ (floats by value, so a NaN never compares equal). */
    [[nodiscard]] bool sameAs (const VersatileEqBand& o) const noexcept
    {
        return on == o.on && type == o.type && sameValue (frequency, o.frequency) && sameValue (gain, o.gain)
            && sameValue (q, o.q) && slope == o.slope && dynamic == o.dynamic && sameValue (threshold, o.threshold);
    }
};

enum class EqModel : std::int32_t { precision = 0, consoleE = 1, consoleG = 2, discrete550 = 3, inductor73 = 4 };

/** One bank of the versatile EQ's settings: what an owner hands the engine. */
struct VersatileEqSettings
{
    std::int32_t model = 0;   // EqModel
    VersatileEqBand highPass { false, BandType::HighPass, 30.0f, 0.0f, 0.70710677f };
    std::array<VersatileEqBand, 4> bands { {
        { true, BandType::LowShelf, 80.0f, 0.0f, 0.70710677f },
        { true, BandType::Bell, 350.0f, 0.0f, 1.0f },
        { true, BandType::Bell, 2500.0f, 0.0f, 1.0f },
        { true, BandType::HighShelf, 12000.0f, 0.0f, 0.70710677f },
    } };
    VersatileEqBand lowPass { false, BandType::LowPass, 20000.0f, 0.0f, 0.70710677f };
    bool eqIn = true;
    bool colorOn = true;    // the line stage
    float drive = 0.5f;     // line-stage drive 0..1
    float supply = 1.0f;    // the rack's supply factor (1 nominal)
    std::int32_t unit = 1;  // 1..8
    float pair = 0.0f;      // 0..1: how far a pair's second unit drifts towards its partner
    std::int32_t listen = 0;   // 0 off, 1..4: only that band's band-pass is heard

    [[nodiscard]] bool lineStageActive() const noexcept { return eqIn && colorOn && model != 0; }

    /** Equal in every field but the records' baseQ. */
    [[nodiscard]] bool sameAs (const VersatileEqSettings& o) const noexcept
    {
        if (! (model == o.model && highPass.sameAs (o.highPass) && lowPass.sameAs (o.lowPass) && eqIn == o.eqIn
               && colorOn == o.colorOn && sameValue (drive, o.drive) && sameValue (supply, o.supply) && unit == o.unit
               && sameValue (pair, o.pair)
               && listen == o.listen))
            return false;
        for (std::size_t i = 0; i < bands.size(); ++i)
            if (! bands[i].sameAs (o.bands[i]))
                return false;
        return true;
    }

    /** True when a change from `o` needs a crossfade rather than ramps. */
    [[nodiscard]] bool differsStructurally (const VersatileEqSettings& o) const noexcept;
};
} // namespace jx::vz
