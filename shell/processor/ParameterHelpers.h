#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace jx
{
using ParameterLayout = juce::AudioProcessorValueTreeState::ParameterLayout;

std::unique_ptr<juce::AudioParameterBool> makeBoolParameter (const juce::String& id,
                                                             const juce::String& name,
                                                             bool defaultValue);

std::unique_ptr<juce::AudioParameterFloat> makeFloatParameter (const juce::String& id,
                                                               const juce::String& name,
                                                               juce::NormalisableRange<float> range,
                                                               float defaultValue);

/** Skew that puts `centre` at the middle of the knob's travel over [start, end]. */
float skewForCentre (float start, float end, float centre);

/** A range over [start, end] whose knob travel has `centre` at its middle. */
juce::NormalisableRange<float> centredRange (float start, float end, float step, float centre);

/** Plain-value reads as the processors use them. */
inline bool isOn (float rawValue) noexcept             { return rawValue > 0.5f; }
inline int asInt (float rawValue) noexcept              { return juce::roundToInt (rawValue); }
inline double decibelsToGain (double dB) noexcept       { return dB <= -100.0 ? 0.0 : std::pow (10.0, dB / 20.0); }
} // namespace jx
