#pragma once

#include "processor/ParameterHelpers.h"

namespace jx
{
/** The choice labels of the FET plug-in, in parameter order. */
namespace fetChoices
{
juce::StringArray models();
juce::StringArray revisions();
juce::StringArray stages();
juce::StringArray gateModes();
juce::StringArray autogainModes();
} // namespace fetChoices

/** The autogain modes, as the `autogain` choice indexes them. */
namespace autogainMode
{
inline constexpr int off = 0;           // "Off"
inline constexpr int driveComp = 1;     // "Drive Comp"
inline constexpr int matchBypass = 2;   // "Match Bypass"
} // namespace autogainMode

/** The 38 parameters of the FET plug-in, in host order. */
ParameterLayout createFetParameterLayout();
} // namespace jx
