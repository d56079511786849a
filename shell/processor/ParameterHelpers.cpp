/*
 * Builds framework parameters and ranges from plain arguments; centredRange takes its skew from
 * skewForCentre, and its result can be handed to makeFloatParameter.
 */
#include "ParameterHelpers.h"

namespace jx
{
std::unique_ptr<juce::AudioParameterBool> makeBoolParameter (const juce::String& id,
                                                             const juce::String& name,
                                                             bool defaultValue)
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, defaultValue,
                                                       juce::AudioParameterBoolAttributes());
}

std::unique_ptr<juce::AudioParameterFloat> makeFloatParameter (const juce::String& id,
                                                               const juce::String& name,
                                                               juce::NormalisableRange<float> range,
                                                               float defaultValue)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name, range, defaultValue,
                                                        juce::AudioParameterFloatAttributes());
}

float skewForCentre (float start, float end, float centre)
{
    // proportion^skew = 0.5 at the centre. Computed in float: the normalised values hosts store
    // depend on these exact skews.
    return std::log (0.5f) / std::log ((centre - start) / (end - start));
}

juce::NormalisableRange<float> centredRange (float start, float end, float step, float centre)
{
    return { start, end, step, skewForCentre (start, end, centre) };
}

} // namespace jx
