#pragma once

#include "Deliverables.h"
#include "PluginLoader.h"

#include <gtest/gtest.h>

namespace jx::host::test
{
/** Fixture for tests that run once per deliverable row. */
class DeliverableTest : public ::testing::TestWithParam<Deliverable>
{
protected:
    /** A fresh instance of the row's deliverable; null (with a recorded failure) when it cannot load. */
    std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate = 48000.0, int blockSize = 512) const;

    /** A fresh instance prepared for `channels` channels; null (with a recorded failure) otherwise. */
    std::unique_ptr<juce::AudioPluginInstance> loadPrepared (int channels = 2, double sampleRate = 48000.0, int blockSize = 512) const;

    const Deliverable& row() const { return GetParam(); }
};

void PrintTo (const Deliverable& row, std::ostream* stream);

std::string rowName (const ::testing::TestParamInfo<Deliverable>& info);

#define JX_INSTANTIATE_FOR_DELIVERABLES(fixture) \
    INSTANTIATE_TEST_SUITE_P (Deliverables, fixture, ::testing::ValuesIn (deliverables()), rowName)

/** A sine of the given amplitude in every channel (the right channel a quarter period later). */
juce::AudioBuffer<float> makeSine (int channels, int length, double sampleRate, float amplitude, double frequency = 440.0);

double toDb (double ratio);

/** Index of the largest magnitude in channel 0. */
int peakIndex (const juce::AudioBuffer<float>& audio);

/** The plug-in parameter with this identifier, or null. */
juce::AudioProcessorParameter* parameterWithId (juce::AudioPluginInstance& instance, const juce::String& id);

/** What a normalised position reads as: a choice's index among the labels the host shows,
    otherwise the plain value. */
std::optional<double> valueAt (const juce::AudioProcessorParameter& parameter, float normalisedValue);

/** Sets a parameter from text in its own units; records a failure when that is refused. */
void setParameter (juce::AudioPluginInstance& instance, const juce::String& id, const juce::String& value);
} // namespace jx::host::test
