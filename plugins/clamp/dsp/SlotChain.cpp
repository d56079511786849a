#include "SlotChain.h"

#include "shell/dsp/ExactlyEqual.h"

#include <algorithm>
#include <cmath>

namespace jx::clamp
{
namespace
{
void applyRamp (LinearRamp& ramp, float* left, float* right, int numSamples) noexcept
{
    // A fader at rest is a constant gain, and most rest at 0 dB.
    if (! ramp.isSmoothing())
    {
        const float g = ramp.getTargetValue();
        if (exactlyEqual (g, 1.0f))
            return;
        for (int i = 0; i < numSamples; ++i)
            left[i] *= g;
        if (right != nullptr)
            for (int i = 0; i < numSamples; ++i)
                right[i] *= g;
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const float g = ramp.getNextValue();
        left[i] *= g;
        if (right != nullptr)
            right[i] *= g;
    }
}

float peakDb (const float* left, const float* right, int numSamples, float floorDb) noexcept
{
    float peak = 0.0f;
    for (int i = 0; i < numSamples; ++i)
    {
        peak = std::max (peak, std::abs (left[i]));
        if (right != nullptr)
            peak = std::max (peak, std::abs (right[i]));
    }
    return peak > 0.0f ? std::max (floorDb, 20.0f * std::log10 (peak)) : floorDb;
}
} // namespace

int SlotChain::prepare (double rate, int maximumBlockSize, int numChannels)
{
    sampleRate = rate > 0.0 && std::isfinite (rate) ? rate : 48000.0;
    maxBlock = std::max (maximumBlockSize, 1);

    latencySamples = 0;
    repairedSamplesLeft = 0;
    for (auto& s : slots)
    {
        s.prepare (sampleRate, maxBlock, numChannels);
        latencySamples += s.latency();
    }

    supply.prepare (sampleRate);
    supply.stageCount = numSlots;
    traces.prepare (maxBlock);

    for (int k = 0; k < numSlots; ++k)
    {
        drive[(size_t) k].reset (sampleRate, faderSeconds);
        makeup[(size_t) k].reset (sampleRate, faderSeconds);
    }
    return latencySamples;
}

void SlotChain::setSlot (int slot, const strip::CompSlotControls& controls, float driveGain, float makeupGain) noexcept
{
    const auto k = (size_t) slot;
    slots[k].setControls (controls);
    engines[k] = controls.model;
    drive[k].setTargetValue (driveGain);
    makeup[k].setTargetValue (makeupGain);
}

void SlotChain::jumpFaders (int slot, float driveGain, float makeupGain) noexcept
{
    drive[(size_t) slot].setCurrentAndTargetValue (driveGain);
    makeup[(size_t) slot].setCurrentAndTargetValue (makeupGain);
}

void SlotChain::setSupply (double bleed, double sag, float draw) noexcept
{
    // Sessions may hold bleed up to 4; crosstalk and sag stop growing at 1.
    supply.amount = std::isfinite (bleed) ? std::clamp (bleed, 0.0, 1.0) : 0.0;
    supply.sagDepth = std::isfinite (sag) ? std::clamp (sag, 0.0, 8.0) : 0.0;
    drawFactor = draw;
}

void SlotChain::process (float* left, float* right, int numSamples, int order, bool inputRepaired) noexcept
{
    const int n = std::min (numSamples, maxBlock);
    if (n <= 0 || left == nullptr)
        return;

    const auto& sequence = slotsInOrder (order);

    // The rail hears the levels by position, so each stage record is the load of the slot
    // that runs at that position.
    for (int p = 0; p < numSlots; ++p)
    {
        const auto& load = engineDraw (engines[(size_t) sequence[(size_t) p]]);
        supply.stages[(size_t) p] = { load.idle, load.level, drawFactor, true };
    }

    strip::stageBleed (supply, 0, left, right, n);

    // A repaired block leaves the first slots delayed by their latency, so the later ones keep
    // forgetting until it has passed the whole chain.
    repairedSamplesLeft = inputRepaired ? latencySamples + n : std::max (0, repairedSamplesLeft - n);
    for (auto& s : slots)
        s.setInputRepaired (repairedSamplesLeft > 0);
    for (int p = 0; p < numSlots; ++p)
        runPosition (p, sequence[(size_t) p], left, right, n);

    const std::array<const float*, numSlots> levels { traces.row (0), traces.row (1), traces.row (2) };
    supply.processBlock (levels.data(), numSlots, n);
}

void SlotChain::runPosition (int position, int slot, float* left, float* right, int n) noexcept
{
    const auto k = (size_t) slot;

    applyRamp (drive[k], left, right, n);
    inputDb[k] = peakDb (left, right, n, -80.0f);
    if (inputTap != nullptr)
        inputTap->slotInput (slot, left, right, n);

    // The slots are prepared for the chain's largest block, so one call takes it whole.
    slots[k].process (left, right, n);

    // The rail is loaded by what each engine puts out, ahead of its makeup fader.
    traces.record (position, left, right, n);

    applyRamp (makeup[k], left, right, n);
    strip::stageBleed (supply, position + 1, left, right, n);
}
} // namespace jx::clamp
