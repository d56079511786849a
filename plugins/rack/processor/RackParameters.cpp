#include "RackParameters.h"

namespace jx::rack
{
namespace
{
    juce::NormalisableRange<float> skewedRange (float start, float end, float skew)
    {
        return { start, end, 0.0f, skew };
    }
} // namespace

ParameterLayout createRackParameterLayout()
{
    ParameterLayout layout;
    layout.add (makeFloatParameter ("crosstalk", "Crosstalk", { 0.0f, 1.0f, 0.001f }, 0.5f));
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "character", 1 }, "Character",
                                                              juce::StringArray { "Console", "Broadcast" }, 0));
    layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { "chassis", 1 }, "Chassis Frame", 1, 4, 1));
    // Skews put the knob's centre at 2.0 (sag) and 1.0 (ripple, bus bar).
    layout.add (makeFloatParameter ("sag", "PSU Sag", skewedRange (0.5f, 8.0f, std::log (0.5f) / std::log (0.2f)), 1.0f));
    layout.add (makeFloatParameter ("ripple", "PSU Ripple", skewedRange (0.0f, 8.0f, std::log (0.5f) / std::log (0.125f)), 1.0f));
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "mains", 1 }, "Mains",
                                                              juce::StringArray { "60 Hz", "50 Hz" }, 0));
    layout.add (makeFloatParameter ("busbar", "Bus Bar", skewedRange (0.0f, 8.0f, std::log (0.5f) / std::log (0.125f)), 1.0f));
    return layout;
}
} // namespace jx::rack
