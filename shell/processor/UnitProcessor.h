#pragma once

#include "StateProcessor.h"
#include "chassis/ChassisClient.h"

namespace jx
{
/** The five constants a unit publishes in its chassis slot. */
struct UnitConstants
{
    const char* typeName;
    float idleDraw;
    float levelDraw;
    float ripplePickup;
    float noiseDb;
};

/**
    The shell of every unit plug-in (all but the rack): the shared unit parameters, the chassis
    client and the steps of the block frame that every unit runs in the same order.
*/
class UnitProcessor : public StateProcessor
{
public:
    UnitProcessor (const juce::String& pluginName, ParameterLayout layout);
    ~UnitProcessor() override;

    void updateTrackProperties (const TrackProperties& properties) override;

    ChassisClient& getChassisClient() noexcept { return chassis; }

    /** The supply gain of the last block, for the engines and the editor. */
    std::atomic<float> supplyGain { 1.0f };

protected:
    /** Call from prepareToPlay with the host rate (not an oversampled one). */
    void prepareChassis (double sampleRate, const UnitConstants& constants);

    /** Frame selection and the chassis exchange; returns the supply gain for this block. */
    double exchangeWithChassis (const BlockTiming& timing);

    /** Neighbour crosstalk and mains ripple, added to the (dry-copied) input. */
    void injectInterference (juce::AudioBuffer<float>& buffer, int numSamples);

    /** Publishes the block's output (also for bypassed blocks). */
    void publishToChassis (const juce::AudioBuffer<float>& buffer, int numSamples);

    std::atomic<float>* powerParam = nullptr;
    std::atomic<float>* unitParam = nullptr;
    std::atomic<float>* pairParam = nullptr;
    std::atomic<float>* drawParam = nullptr;
    std::atomic<float>* chassisParam = nullptr;

private:
    ChassisClient chassis;
};

/** Replaces non-finite input samples by silence and bounds huge ones, so no engine state is
    poisoned by a broken upstream plug-in. */
void sanitiseBlock (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
} // namespace jx
