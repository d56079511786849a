#pragma once

#include "plugins/strip/dsp/CompSlotControls.h"
#include "plugins/strip/dsp/LatencyPad.h"
#include "shell/dsp/EngineContract.h"

#include <algorithm>

namespace jx::strip
{
/**
    A compressor slot engine made of a standalone unit's engine, unchanged: the slot's controls
    are translated into the unit engine's settings record (settingsFor), the unit engine runs
    with a whole-sample latency, and an output pad lines it up behind the slot's common latency.
    The same code as the standalone unit, so the slot sounds like it.

    The slot's shape: prepare -> latency, prepareOutputPad, reset (back to rest on the last
    controls; configure again to start from new ones), configure (every block), process in
    place, meters. Nothing allocates after prepare.
*/
template <typename Engine, auto settingsFor>
class WrappedSlotEngine
{
public:
    using Settings = CompSlotControls;
    using Meters = EngineMeters;

    /** Builds the unit engine for 1 or 2 channels on the last controls; returns its latency in
        whole samples. Not for the audio thread. */
    int prepare (double sampleRate, int maxBlock, int numChannels)
    {
        channels = std::clamp (numChannels, 1, 2);
        if constexpr (requires { engine.setWholeSampleLatency (true); })
            engine.setWholeSampleLatency (true);
        engine.configure (settingsFor (controls));
        latencySamples = engine.prepare (sampleRate, std::max (maxBlock, 1), channels);
        outputPad.prepare (outputPad.delay(), channels);
        meter = 0.0f;
        return latencySamples;
    }

    /** Delays the output by a further delaySamples (the slot's latency minus this engine's).
        Not for the audio thread. */
    void prepareOutputPad (int delaySamples) { outputPad.prepare (delaySamples, channels); }

    /** Every running state back to rest, built for the last controls given. */
    void reset() noexcept
    {
        if constexpr (requires { engine.resetToSettings(); })
            engine.resetToSettings();
        else
            engine.reset();
        outputPad.clear();
        meter = 0.0f;
    }

    void configure (const CompSlotControls& newControls) noexcept
    {
        controls = newControls;
        engine.configure (settingsFor (controls));
    }

    /** Tells an engine whose cells learn from overloads that the coming block held samples the
        slot had to repair, so it forgets that block (engines without such memory ignore it). */
    void setInputRepaired (bool repaired) noexcept
    {
        if constexpr (requires (typename Engine::Settings s) { s.inputRepaired = true; })
        {
            auto settings = settingsFor (controls);
            settings.inputRepaired = repaired;
            engine.configure (settings);
        }
    }

    /** The first numChannels (up to the prepared ones) in place, then the output pad. */
    void process (float* const* block, int numChannels, int numSamples) noexcept
    {
        const int count = std::clamp (numChannels, 1, channels);
        if (numSamples <= 0)
            return;
        engine.process (block, count, numSamples);
        outputPad.process (block, count, numSamples);
        const float reduction = engine.meters().gainReductionDb;
        meter = reduction > 0.0f ? reduction : 0.0f;   // not a number reads 0
    }

    Meters meters() const noexcept { return { meter }; }

    int latency() const noexcept { return latencySamples; }

    /** The unit engine inside (tests and meters read it). */
    const Engine& unitEngine() const noexcept { return engine; }

private:
    Engine engine;
    CompSlotControls controls;
    LatencyPad outputPad;
    int channels = 2;
    int latencySamples = 0;
    float meter = 0.0f;
};
} // namespace jx::strip
