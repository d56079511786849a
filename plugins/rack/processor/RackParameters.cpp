/*
 * Builds a JUCE parameter layout holding the supply controls, the chassis character, the frame
 * number and the mains frequency.
 */
#include "RackParameters.h"

namespace jx::rack
{
ParameterLayout createRackParameterLayout()
{
    ParameterLayout layout;
    layout.add (makeFloatParameter ("crosstalk", "Crosstalk", { 0.0f, 1.0f, 0.001f }, 0.5f));
    // Broadcast must stay at index 1, since processBlock reads that index as the broadcast
    // setting.
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "character", 1 }, "Character",
                                                              juce::StringArray { "Console", "Broadcast" }, 0));
    layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { "chassis", 1 }, "Chassis Frame", 1, 4, 1));
    layout.add (makeFloatParameter ("sag", "PSU Sag", centredRange (0.5f, 8.0f, 0.0f, 2.0f), 1.0f));
    layout.add (makeFloatParameter ("ripple", "PSU Ripple", centredRange (0.0f, 8.0f, 0.0f, 1.0f), 1.0f));
    // 50 Hz must stay at index 1; processBlock takes any other index as 60 Hz.
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "mains", 1 }, "Mains",
                                                              juce::StringArray { "60 Hz", "50 Hz" }, 0));
    layout.add (makeFloatParameter ("busbar", "Bus Bar", centredRange (0.0f, 8.0f, 0.0f, 1.0f), 1.0f));
    return layout;
}
} // namespace jx::rack
