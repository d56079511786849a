#include "OptoSlotPair.h"

#include "shell/dsp/Autogain.h"
#include "shell/dsp/BlockLevels.h"

#include <algorithm>
#include <cmath>

namespace jx::opto
{
namespace
{
// Each slot's autogain: 2.5 s averages, within 18 dB, at no more than 6 dB a second.
constexpr AutogainLaw autogainLaw { 2.5, 6.0, 18.0 };
constexpr double autogainLimitDb = autogainLaw.limitDb;

double toDb (double gain, double floor = 1.0e-6)
{
    return 20.0 * std::log10 (std::max (gain, floor));
}

float fromDb (double db)
{
    return db <= -100.0 ? 0.0f : (float) std::pow (10.0, db / 20.0);
}
} // namespace

float OptoSlotPair::prepare (double rate, int exponent, int maximumBlockSize, float mixPercent,
                             const OptoSlotSettings& settings)
{
    sampleRate = rate;
    const float latency = slots[0].prepare (rate, exponent, maximumBlockSize, mixPercent);
    slots[1].prepare (rate, exponent, maximumBlockSize, mixPercent);
    fadeIncrement = 1.0 / std::max (rate * fadeSeconds, 1.0);
    build (settings);
    return latency;
}

void OptoSlotPair::restart (const OptoSlotSettings& settings) noexcept
{
    for (auto& slot : slots)
        slot.restart();
    build (settings);
}

void OptoSlotPair::build (const OptoSlotSettings& settings) noexcept
{
    rebuildSlot (0, -1, settings, true);
    rebuildSlot (1, 0, settings, true);
    slots[0].fresh = slots[1].fresh = false;

    fadeFrom = fadeTo = activeSlot = 0;
    fadePosition = 1.0f;
    twins = shareTwins;
}

void OptoSlotPair::rebuildSlot (int target, int source, const OptoSlotSettings& settings, bool reset) noexcept
{
    auto& slot = slots[(size_t) target];

    if (source >= 0 && source != target)
        slot.model = slots[(size_t) source].model;

    slot.settings = settings;
    applyOptoUnit (slot.model.cellL, slot.model.cellR, settings.unit, settings.pair);

    if (reset)
    {
        slot.resetAutogain();
        slot.fresh = source >= 0;
    }
}

void OptoSlotPair::select (const OptoSlotSettings& settings) noexcept
{
    if (! isFading())
    {
        if (slots[(size_t) activeSlot].settings == settings)
            return;

        // From here on the two slots go their own ways. The rebuild below copies the heard
        // slot's model, which the owner has kept equal in the other one all along.
        twins = false;

        const int other = 1 - activeSlot;

        // A slot that still holds these settings has kept running on them: fade back into it.
        if (! (slots[(size_t) other].settings == settings))
            rebuildSlot (other, activeSlot, settings, true);

        slots[(size_t) other].fresh = true;
        fadeFrom = activeSlot;
        fadeTo = other;
        fadePosition = 0.0f;
        return;
    }

    if (slots[(size_t) fadeTo].settings == settings)
        return;

    if (slots[(size_t) fadeFrom].settings == settings)
    {
        // Back to where the fade came from: reverse it from where it stands.
        std::swap (fadeFrom, fadeTo);
        fadePosition = 1.0f - fadePosition;
        return;
    }

    const auto& incoming = slots[(size_t) fadeTo].settings;

    if (incoming.model == settings.model && incoming.unit == settings.unit)
    {
        // Only the pair drift moved on (it is being automated): the incoming slot takes the new
        // constants and the fade goes on. Restarting it every block would keep the listener on
        // the stale outgoing slot for as long as the automation runs.
        rebuildSlot (fadeTo, -1, settings, false);
        return;
    }

    // A third setting: rebuild the slot heard less from the one heard more, and fade anew.
    const int source = fadePosition < 0.5f ? fadeFrom : fadeTo;
    const int target = 1 - source;
    rebuildSlot (target, source, settings, true);
    fadeFrom = source;
    fadeTo = target;
    fadePosition = 0.0f;
}

void OptoSlotPair::updateAutogain (int n, int c, OptoAutogainMode mode, double dryPower) noexcept
{
    const double seconds = n / sampleRate;
    const double a = autogainLaw.averagingWeight (seconds);
    double power[2] {}, peak[2] {};

    for (int s = 0; s < 2; ++s)
    {
        power[s] = meanSquare (slots[(size_t) s].channels.data(), c, n);
        peak[s] = peakMagnitude (slots[(size_t) s].channels.data(), c, n);
    }

    // Hand-over: the incoming slot starts at the loudness the outgoing one had.
    if (fadeFrom != fadeTo && slots[(size_t) fadeTo].fresh)
    {
        auto& incoming = slots[(size_t) fadeTo];
        const auto& outgoing = slots[(size_t) fadeFrom];

        if (mode != OptoAutogainMode::off && power[fadeFrom] > 1.0e-12 && power[fadeTo] > 1.0e-12)
        {
            double ratio = std::sqrt (power[fadeFrom] / power[fadeTo]);
            if (peak[fadeTo] > 1.0e-9)
                ratio = std::min (ratio, peak[fadeFrom] / peak[fadeTo]);
            ratio = std::max (ratio, 1.0e-6);

            const double d = std::clamp (toDb (outgoing.agGain.getCurrentValue()) + toDb (ratio),
                                         -autogainLimitDb, autogainLimitDb);
            incoming.agCorrection = d;
            incoming.agGain.setCurrentAndTargetValue (fromDb (d));

            if (mode == OptoAutogainMode::grFollow)
            {
                incoming.agGrAverage = std::clamp (d, 0.0, autogainLimitDb);
            }
            else
            {
                incoming.agDryPower = std::max (dryPower, 1.0e-12);
                incoming.agWetPower = incoming.agDryPower / std::pow (10.0, d / 10.0);
            }
        }

        incoming.fresh = false;
    }

    for (int s = 0; s < 2; ++s)
    {
        auto& slot = slots[(size_t) s];

        if (mode == OptoAutogainMode::off)
        {
            slot.agGrAverage = 0.0;
            slot.agDryPower = 1.0e-6;
            slot.agWetPower = 1.0e-6;
            slot.agCorrection = 0.0;
            slot.agGain.setTargetValue (1.0f);
        }
        else
        {
            if (dryPower > 1.0e-6)
            {
                slot.agGrAverage += (-toDb (slot.blockGainSum / std::max (n, 1)) - slot.agGrAverage) * a;
                slot.agDryPower += (dryPower - slot.agDryPower) * a;
                slot.agWetPower += (power[s] - slot.agWetPower) * a;
            }

            const double target = mode == OptoAutogainMode::grFollow
                                ? std::clamp (slot.agGrAverage, 0.0, autogainLimitDb)
                                : autogainLaw.powerMatchDb (slot.agDryPower, slot.agWetPower);
            slot.agCorrection = autogainLaw.slewed (slot.agCorrection, target, seconds);
            slot.agGain.setTargetValue (fromDb (slot.agCorrection));
        }

        for (int m = 0; m < n; ++m)
        {
            const float g = slot.agGain.getNextValue();
            for (int ch = 0; ch < c; ++ch)
                slot.channels[(size_t) ch][m] *= g;
        }
    }
}

SlotMeterBlend OptoSlotPair::crossfade (float* const* block, int n, int c) noexcept
{
    SlotMeterBlend meters;

    if (! isFading())
    {
        activeSlot = fadeTo;
        for (int ch = 0; ch < c; ++ch)
            std::copy_n (slots[(size_t) activeSlot].channels[(size_t) ch], n, block[ch]);

        meters.a = meters.b = activeSlot;
        return meters;
    }

    const auto& from = slots[(size_t) fadeFrom].channels;
    const auto& to = slots[(size_t) fadeTo].channels;
    const float start = fadePosition;
    double f = fadePosition;

    for (int m = 0; m < n; ++m)
    {
        const auto w = (float) f;
        for (int ch = 0; ch < c; ++ch)
            block[ch][m] = (1.0f - w) * from[(size_t) ch][m] + w * to[(size_t) ch][m];
        f = std::min (f + fadeIncrement, 1.0);
    }

    fadePosition = (float) f;
    meters.w = (start + fadePosition) / 2.0f;

    if (fadePosition >= 1.0f)
        activeSlot = fadeFrom = fadeTo;

    meters.a = fadeFrom;
    meters.b = fadeTo;
    return meters;
}
} // namespace jx::opto
