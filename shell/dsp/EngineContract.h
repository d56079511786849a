#pragma once

#include <concepts>
#include <type_traits>

namespace jx
{
/**
    What every engine reports after a block: one plain record. Engines with more to show derive
    their own record from this one (or carry the same field), so a holder that only wants the
    gain reduction reads it the same way from every engine.
*/
struct EngineMeters
{
    float gainReductionDb = 0.0f;   // positive dB: 6 means the engine took 6 dB off
};

/**
    The supply an engine hears from the rack: one rail value for the whole block (1 = nominal),
    or, where the rack moves within the block, one factor per sample. A holder without a rack
    passes the default.
*/
struct SupplyRail
{
    float rail = 1.0f;
    const float* perSample = nullptr;   // numSamples factors for this block, or null

    [[nodiscard]] float at (int sample) const noexcept { return perSample != nullptr ? perSample[sample] : rail; }
};

/**
    The one shape every engine a processor, a strip slot or a multi-slot compressor holds:

        int  prepare (double sampleRate, int maxBlock, int channels);    // allocates; returns latency
        void reset() noexcept;                                           // clears running state
        void configure (const Settings&) noexcept;                       // a plain record, once a block
        void process (Sample* const* channels, int numChannels, int numSamples) noexcept;
        Meters meters() const noexcept;                                  // a plain record

    Settings and Meters are the engine's own plain records (copyable by value, no framework
    type, nothing owned); Meters carries the gain reduction in positive dB. Everything but
    prepare runs on the audio thread, so it neither allocates nor locks.
*/
template <typename Engine, typename Sample>
concept EngineOn = requires (Engine engine, const Engine constEngine, const typename Engine::Settings& settings,
                             Sample* const* channels, double sampleRate, int count) {
    typename Engine::Settings;
    typename Engine::Meters;
    requires std::is_trivially_copyable_v<typename Engine::Settings>;
    requires std::is_trivially_copyable_v<typename Engine::Meters>;
    { engine.prepare (sampleRate, count, count) } -> std::convertible_to<int>;
    { engine.reset() } noexcept;
    { engine.configure (settings) } noexcept;
    { engine.process (channels, count, count) } noexcept;
    { constEngine.meters() } noexcept -> std::same_as<typename Engine::Meters>;
    { constEngine.meters().gainReductionDb } -> std::convertible_to<float>;
};

/** An engine on float samples, double samples, or both. */
template <typename Engine>
concept EngineContract = EngineOn<Engine, float> || EngineOn<Engine, double>;
} // namespace jx
