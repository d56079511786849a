/*
 * Holds the plug-in's parameters as one compile-time table, with a lookup that checks IDs against
 * it. Code that goes through param fails to build on a wrong ID. The factory presets instead write
 * IDs as plain strings and choices as indices, so renaming an ID or reordering labels has to be
 * carried over there by hand.
 */
#pragma once

#include "shell/processor/ParameterTable.h"

namespace jx::ostrel
{
/** The 23 parameters of the curve compressor, in host order. */
inline constexpr std::array parameterTable {
    floatParam ("input", "Input", -24.0f, 24.0f, 0.1f, 0.0f),
    floatParam ("output", "Output", -24.0f, 24.0f, 0.1f, 0.0f),
    choiceParam ("ratio", "Ratio", "1:1|2:1|3:1|4:1|6:1|10:1 Opto|20:1|Nuke", 4),
    boolParam ("brit", "British Mode", false),
    floatParam ("attack", "Attack", 0.0f, 10.0f, 0.1f, 5.0f),
    floatParam ("release", "Release", 0.0f, 10.0f, 0.1f, 5.0f),
    choiceParam ("audiomode", "Audio Mode", "Clean|Dist 2|Dist 3", 0),
    boolParam ("audiohp", "Audio HP", false),
    choiceParam ("detmode", "Detector", "Flat|HP|Band|HP+Band", 0),
    floatParam ("link", "Stereo Link", 0.0f, 100.0f, 1.0f, 100.0f),
    boolParam ("imagelink", "Image Link", false),
    boolParam ("sclisten", "SC Listen", false),
    boolParam ("delta", "Delta Monitor", false),
    floatParam ("mix", "Mix", 0.0f, 100.0f, 0.1f, 100.0f),
    boolParam ("coloron", "Color", true),
    centredParam ("dist", "Dist Trim", 0.5f, 2.0f, 0.0f, 1.0f, 1.0f),
    centredParam ("cal", "Drive Cal", 1.0f, 3.0f, 0.0f, 1.732f, 1.0f),
    choiceParam ("autogain", "Autogain", "Off|GR Follow|Match Bypass", 0),
    unitParameter ("power"),
    unitParameter ("unit"),
    unitParameter ("pair"),
    unitParameter ("draw"),
    unitParameter ("chassis"),
};

static_assert (hasUniqueIds (parameterTable));
static_assert (hasUnitParameters (parameterTable));
// Adding or removing a parameter has to change this number too, which keeps the table from
// changing size unnoticed.
static_assert (parameterTable.size() == 23);

/** The key of a curve-compressor parameter; an ID the table lacks does not compile. */
consteval ParamKey param (std::string_view id)
{
    // The lookup is finished at compile time, so param ("ratio") costs no string search in the
    // audio code.
    return requireParam (parameterTable, id);
}
} // namespace jx::ostrel
