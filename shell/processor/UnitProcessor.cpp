#include "UnitProcessor.h"

namespace jx
{
UnitProcessor::UnitProcessor (const juce::String& pluginName, ParameterLayout layout)
    : StateProcessor (pluginName, std::move (layout))
{
    powerParam = rawParameter ("power");
    unitParam = rawParameter ("unit");
    pairParam = rawParameter ("pair");
    drawParam = rawParameter ("draw");
    chassisParam = rawParameter ("chassis");
    jassert (powerParam && unitParam && pairParam && drawParam && chassisParam);
}

UnitProcessor::~UnitProcessor()
{
    chassis.detach();
}

void UnitProcessor::updateTrackProperties (const TrackProperties& properties)
{
    const auto colour = properties.colour.has_value() ? properties.colour->getARGB() : 0u;
    const auto trackName = properties.name.has_value() ? properties.name->toStdString() : std::string();
    chassis.setTrackIdentity (trackName.c_str(), colour);
}

void UnitProcessor::prepareChassis (double sampleRate, const UnitConstants& constants)
{
    chassis.prepare (sampleRate, constants.typeName, constants.idleDraw, constants.levelDraw,
                     constants.ripplePickup, constants.noiseDb);
}

double UnitProcessor::exchangeWithChassis (const BlockTiming& timing)
{
    const auto frame = juce::jlimit (1, 4, asInt (chassisParam->load (std::memory_order_relaxed)));
    chassis.selectFrame (frame);

    const auto gain = chassis.update (timing.playing ? timing.position : -1, timing.playing,
                                      (double) drawParam->load (std::memory_order_relaxed));
    supplyGain.store ((float) gain, std::memory_order_relaxed);
    return gain;
}

void UnitProcessor::injectInterference (juce::AudioBuffer<float>& buffer, int numSamples)
{
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;
    chassis.injectInterference (left, right, numSamples);
}

void UnitProcessor::publishToChassis (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    const auto* left = buffer.getReadPointer (0);
    const auto* right = buffer.getNumChannels() > 1 ? buffer.getReadPointer (1) : nullptr;
    chassis.publish (left, right, numSamples);
}

void sanitiseBlock (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    // +60 dBFS: far above any real signal, low enough that no gain stage overflows a float.
    constexpr float limit = 1000.0f;

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* samples = buffer.getWritePointer (ch);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = samples[i];
            samples[i] = std::isfinite (x) ? juce::jlimit (-limit, limit, x) : 0.0f;
        }
    }
}
} // namespace jx
