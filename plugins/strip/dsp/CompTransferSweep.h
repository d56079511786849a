#pragma once

#include "plugins/strip/dsp/CompSlot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <vector>

namespace jx::strip
{
/**
    The static transfer curve of one compressor slot, as the strip's and the three-slot
    compressor's curve probes draw it: a 1 kHz sine at -48, -45, ..., 0 dB, held at each level
    until the slot's gain reduction stops moving, and the sine-equivalent peak of the output.
*/
namespace transfer_sweep
{
constexpr int numLevels = 17;
constexpr int blockSize = 512;
constexpr int warmUpBlocks = 12;
constexpr int leadInBlocks = 14;            // at each level, before settling is judged
constexpr int settleBlocks = 5;             // one settling step
constexpr int measureBlocks = 4;
constexpr float settledDb = 0.05f;          // gain reduction moving less than this has settled
constexpr int settleSamplesPerStep = 2400;  // settling gives up after one second of steps
constexpr float floorDb = -90.0f;
constexpr float ceilingDb = 24.0f;

constexpr float levelDb (int index) noexcept { return -48.0f + 3.0f * (float) index; }
} // namespace transfer_sweep

struct TransferCurve
{
    std::array<float, transfer_sweep::numLevels> inDb {};
    std::array<float, transfer_sweep::numLevels> outDb {};
};

/** The probe's thread's exit request: the sweep asks it before every block. */
using SweepShouldExit = std::function<bool()>;

/**
    Sweeps `slot` with `controls`, whatever they say about the slot being in, the supply rail
    or quality (a probe measures the engine, so the slot is forced in at nominal rail and full
    quality). The slot must be prepared at `sampleRate` for one channel and blocks of at least
    transfer_sweep::blockSize; its state carries over from one sweep to the next, as the warm-up
    expects. Returns nothing, having published nothing, when `shouldExit` says so before a
    block.

    Any type with CompSlot's setControls / process / gainReductionDb can be swept.
*/
template <typename Slot>
std::optional<TransferCurve> measureTransfer (Slot& slot, CompSlot::Controls controls, double sampleRate,
                                              const SweepShouldExit& shouldExit)
{
    namespace ts = transfer_sweep;

    controls.in = true;
    controls.rail = 1.0f;
    controls.quality = true;

    std::array<float, ts::blockSize> block {};
    const double phaseStep = 2.0 * std::numbers::pi * 1000.0 / sampleRate;
    double phase = 0.0;
    float amplitude = 0.0f;

    // One block of the sine at the present amplitude (silence at amplitude 0); false to stop.
    const auto runBlock = [&]
    {
        if (shouldExit())
            return false;

        for (auto& sample : block)
        {
            sample = (float) std::sin (phase) * amplitude;
            phase += phaseStep;
        }
        phase = std::fmod (phase, 2.0 * std::numbers::pi);
        slot.setControls (controls);
        slot.process (block.data(), nullptr, ts::blockSize);
        return true;
    };

    const auto runBlocks = [&] (int count)
    {
        for (int i = 0; i < count; ++i)
            if (! runBlock())
                return false;
        return true;
    };

    // Warm-up in silence: the phase only starts with the sine.
    for (int i = 0; i < ts::warmUpBlocks; ++i)
    {
        if (shouldExit())
            return std::nullopt;
        std::fill (block.begin(), block.end(), 0.0f);
        slot.setControls (controls);
        slot.process (block.data(), nullptr, ts::blockSize);
    }

    TransferCurve curve;
    const int settleLimit = (int) sampleRate;

    for (int level = 0; level < ts::numLevels; ++level)
    {
        const auto inDb = ts::levelDb (level);
        amplitude = std::pow (10.0f, inDb / 20.0f);

        if (! runBlocks (ts::leadInBlocks))
            return std::nullopt;

        auto before = slot.gainReductionDb();
        for (int settled = 0; settled < settleLimit; settled += ts::settleSamplesPerStep)
        {
            if (! runBlocks (ts::settleBlocks))
                return std::nullopt;
            const auto now = slot.gainReductionDb();
            if (std::abs (now - before) < ts::settledDb)
                break;
            before = now;
        }

        double sumOfSquares = 0.0;
        for (int i = 0; i < ts::measureBlocks; ++i)
        {
            if (! runBlock())
                return std::nullopt;
            for (auto sample : block)
                sumOfSquares += (double) sample * (double) sample;
        }

        // The sine's peak-equivalent level of the output.
        const auto peak = std::sqrt (sumOfSquares / (ts::measureBlocks * ts::blockSize)) * std::sqrt (2.0);
        const auto outDb = peak > 0.0 ? std::clamp ((float) (20.0 * std::log10 (peak)), ts::floorDb, ts::ceilingDb)
                                      : ts::floorDb;
        curve.inDb[(size_t) level] = inDb;
        curve.outDb[(size_t) level] = outDb;
    }
    return curve;
}
} // namespace jx::strip
