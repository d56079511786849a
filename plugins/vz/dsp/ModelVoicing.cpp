/*
 * Turns raw equaliser settings into values the chosen model can have. `applyModelVoicing` first
 * sanitises the global fields and every filter record, then applies one model's rules, which clamp
 * or snap frequencies and gains and set Q, slopes and types. The order matters: clamps and table
 * lookups do not catch NaN, so the model rules rely on finite input. `h`, 0.475 times the rate, is
 * their upper frequency limit.
 */
#include "plugins/vz/dsp/ModelVoicing.h"

#include "plugins/vz/dsp/SectionDesign.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace jx::vz
{
namespace
{
constexpr float butterworthQ = 0.70710677f;

float finiteOr (float value, float fallback) noexcept { return std::isfinite (value) ? value : fallback; }

constexpr std::array<std::array<float, 7>, 4> discreteFrequencies { {
    { 30, 40, 50, 100, 200, 300, 400 },
    { 75, 150, 180, 240, 500, 700, 1000 },
    { 800, 1500, 3000, 5000, 8000, 10000, 12500 },
    { 2500, 5000, 7000, 10000, 12500, 15000, 20000 },
} };
constexpr std::array<float, 11> discreteGains { -12, -9, -6, -4, -2, 0, 2, 4, 6, 9, 12 };
constexpr std::array<float, 4> inductorHighPass { 50, 80, 160, 300 };
constexpr std::array<float, 4> inductorLow { 35, 60, 110, 220 };
constexpr std::array<float, 6> inductorMid { 360, 700, 1600, 3200, 4800, 7200 };

struct Range
{
    float low, high;
};
constexpr std::array<Range, 4> consoleBandRanges { { { 30, 450 }, { 200, 2500 }, { 600, 7000 }, { 1500, 16000 } } };

void voiceConsole (VersatileEqSettings& s, float h, bool g) noexcept
{
    s.highPass.slope = 18;
    s.highPass.frequency = std::clamp (s.highPass.frequency, 16.0f, std::min (350.0f, h));
    s.lowPass.slope = 12;
    // std::clamp needs its bounds in order. The engine's lowest rate, 8000, gives h = 3800, which
    // still lies above the 3000 floor.
    s.lowPass.frequency = std::clamp (s.lowPass.frequency, 3000.0f, std::min (30000.0f, h));

    for (int i = 0; i < 4; ++i)
    {
        auto& b = s.bands[(size_t) i];
        const auto range = consoleBandRanges[(size_t) i];
        b.frequency = std::clamp (b.frequency, std::min (range.low, h), std::min (range.high, h));
        b.gain = std::clamp (b.gain, -18.0f, 18.0f);

        // The outer bands stay a bell when asked for one; any other type, a notch included,
        // becomes the band's shelf.
        if (i == 0 || i == 3)
        {
            if (b.type != BandType::Bell)
                b.type = i == 0 ? BandType::LowShelf : BandType::HighShelf;
            b.q = g ? 0.8f : 1.3f;
            continue;
        }

        b.type = BandType::Bell;
        if (g)
        {
            // The chosen Q is kept in `baseQ` because a dynamic band works out its Q again from
            // its moving gain; starting from `q` would apply the growth twice. Q 2 at 9 dB gives 2
            // * 1.375 = 2.75.
            b.baseQ = std::clamp (b.q, 0.5f, 4.0f);
            b.q = (float) consoleGQ (b.gain, b.baseQ);
        }
        else
        {
            b.q = std::clamp (b.q, 0.5f, 4.0f);
        }
    }
}

void voiceDiscrete (VersatileEqSettings& s, float h) noexcept
{
    s.highPass.on = false;
    s.lowPass.on = false;
    for (int i = 0; i < 4; ++i)
    {
        auto& b = s.bands[(size_t) i];
        // The limit comes after the snap, so at a rate of 32000 the 20000 entry becomes 15200,
        // which is not in the table.
        b.frequency = std::min (snapToTable (b.frequency, discreteFrequencies[(size_t) i]), h);
        b.gain = snapToTable (b.gain, discreteGains);
        // Uses the snapped gain: 5 dB lies between 4 and 6, takes 4, and gives Q 0.65 + 0.42 =
        // 1.07.
        b.q = (float) discreteQ (b.gain);
        if (i == 0)
            b.type = b.type == BandType::LowShelf ? BandType::LowShelf : BandType::Bell;
        else if (i == 3)
            b.type = b.type == BandType::HighShelf ? BandType::HighShelf : BandType::Bell;
        else
            b.type = BandType::Bell;
    }
}

void voiceInductor (VersatileEqSettings& s, float h) noexcept
{
    s.highPass.frequency = snapToTable (s.highPass.frequency, inductorHighPass);
    s.highPass.slope = 18;
    s.lowPass.on = false;

    auto& low = s.bands[0];
    low.type = BandType::LowShelf;
    low.frequency = snapToTable (low.frequency, inductorLow);
    low.gain = std::clamp (low.gain, -16.0f, 16.0f);
    low.q = butterworthQ;

    auto& mid = s.bands[1];
    mid.type = BandType::Bell;
    mid.frequency = std::min (snapToTable (mid.frequency, inductorMid), h);
    mid.gain = std::clamp (mid.gain, -18.0f, 18.0f);
    mid.q = 1.0f;

    s.bands[2].on = false;
    s.bands[2].type = BandType::None;

    auto& high = s.bands[3];
    high.type = BandType::HighShelf;
    // A fixed corner: the frequency set for this band is not used.
    high.frequency = std::min (12000.0f, h);
    high.gain = std::clamp (high.gain, -16.0f, 16.0f);
    high.q = butterworthQ;
}
} // namespace

// `table` must not be empty, as the search starts from its first entry. A NaN value compares false
// throughout and gives that first entry.
float snapToTable (float value, std::span<const float> table) noexcept
{
    float best = table.front();
    for (const float entry : table)
        if (std::abs (value - entry) < std::abs (value - best))
            best = entry;
    return best;
}

void sanitiseFilterRecord (VersatileEqBand& r, double rate) noexcept
{
    const auto maxF = (float) (0.475 * rate);
    // The floor is applied last, so 5 Hz holds even where 0.475 times the rate is lower.
    r.frequency = std::isfinite (r.frequency) ? std::max (std::min (r.frequency, maxF), 5.0f) : 1000.0f;
    r.gain = std::clamp (finiteOr (r.gain, 0.0f), -24.0f, 24.0f);
    r.q = std::clamp (finiteOr (r.q, 0.70710678f), 0.1f, 20.0f);
    r.baseQ = r.q;
    r.slope = snapSlope (r.slope);
    r.threshold = std::clamp (finiteOr (r.threshold, -30.0f), -60.0f, 0.0f);
}

VersatileEqSettings applyModelVoicing (VersatileEqSettings s, double rate) noexcept
{
    s.drive = std::clamp (finiteOr (s.drive, 0.5f), 0.0f, 1.0f);
    s.supply = std::clamp (finiteOr (s.supply, 1.0f), 0.25f, 1.2f);
    s.unit = std::clamp (s.unit, 1, 8);
    s.pair = std::clamp (finiteOr (s.pair, 0.0f), 0.0f, 1.0f);
    s.listen = std::clamp (s.listen, 0, 4);
    s.model = std::clamp (s.model, 0, 4);

    sanitiseFilterRecord (s.highPass, rate);
    sanitiseFilterRecord (s.lowPass, rate);
    for (auto& band : s.bands)
        sanitiseFilterRecord (band, rate);
    s.highPass.type = BandType::HighPass;
    s.lowPass.type = BandType::LowPass;

    const auto h = (float) (0.475 * rate);
    switch ((EqModel) s.model)
    {
        // A pass type in a band slot would be designed as no filter at all, so it becomes a bell.
        case EqModel::precision:
            for (auto& band : s.bands)
                if (band.type == BandType::HighPass || band.type == BandType::LowPass)
                    band.type = BandType::Bell;
            break;
        case EqModel::consoleE:    voiceConsole (s, h, false); break;
        case EqModel::consoleG:    voiceConsole (s, h, true); break;
        case EqModel::discrete550: voiceDiscrete (s, h); break;
        case EqModel::inductor73:  voiceInductor (s, h); break;
    }

    // Only the precision model can still hold a notch here. A notch has no gain for a detector to
    // move, so it stays static.
    for (auto& band : s.bands)
        if (band.type == BandType::Notch)
            band.dynamic = false;

    return s;
}
} // namespace jx::vz
