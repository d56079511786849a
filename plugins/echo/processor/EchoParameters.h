/*
 * Defines the echo's parameters as one compile-time table, from which the processor builds its
 * unit description and looks up its controls. The order of the entries is the host's order, so
 * inserting or moving one shifts those after it.
 */
#pragma once

#include "shell/processor/ParameterTable.h"

namespace jx::echo
{
/** The 21 parameters of the echo, in host order. */
inline constexpr std::array parameterTable {
    unitParameter ("power"),
    boolParam ("coloron", "Saturation", true),
    floatParam ("input", "Input", -18.0f, 18.0f, 0.1f, 0.0f),
    floatParam ("output", "Output", -24.0f, 12.0f, 0.1f, 0.0f),
    choiceParam ("mode", "Mode",
                 "1: Head 1|2: Head 2|3: Head 3|4: Heads 1+2|5: Heads 2+3|6: All Heads|7: Head 1 + Spring|"
                 "8: Head 2 + Spring|9: Head 3 + Spring|10: Heads 1+2 + Spring|11: All Heads + Spring|12: Spring Only",
                 3),
    floatParam ("rate", "Repeat Rate", 0.0f, 1.0f, 0.0f, 0.5f),
    floatParam ("intensity", "Intensity", 0.0f, 1.0f, 0.0f, 0.35f),
    floatParam ("echovol", "Echo", 0.0f, 1.0f, 0.0f, 0.8f),
    floatParam ("revvol", "Reverb", 0.0f, 1.0f, 0.0f, 0.35f),
    floatParam ("bass", "Bass", -1.0f, 1.0f, 0.0f, 0.0f),
    floatParam ("treble", "Treble", -1.0f, 1.0f, 0.0f, 0.0f),
    choiceParam ("arrow", "Time Arrow", "FWD|PALIN|REV", 0),
    floatParam ("wowwear", "Wow / Wear", 0.0f, 1.0f, 0.0f, 0.1f),
    floatParam ("erase", "Erase", 0.0f, 1.0f, 0.0f, 0.0f),
    floatParam ("azimuth", "Azimuth", -1.0f, 1.0f, 0.0f, 0.0f),
    floatParam ("tension", "Spring Tension", 0.0f, 1.0f, 0.0f, 0.5f),
    unitParameter ("unit"),
    unitParameter ("pair"),
    unitParameter ("draw"),
    unitParameter ("chassis"),
    // About 1.732 at mid travel (36.6 % of the range).
    centredParam ("cal", "Drive Cal", 1.0f, 3.0f, 0.0f, 1.0f + 0.366f * 2.0f, 1.0f),
};

// Lookup goes by ID, so a duplicate would make a key ambiguous; it stops the build instead.
static_assert (hasUniqueIds (parameterTable));
// Fails the build if an entry the shared unit frame relies on is dropped from the table.
static_assert (hasUnitParameters (parameterTable));

/** The key of an echo parameter; an ID the table lacks does not compile. */
consteval ParamKey param (std::string_view id)
{
    // Evaluated wholly by the compiler, so lookups in the per-slice settings read cost no string
    // search at run time.
    return requireParam (parameterTable, id);
}
} // namespace jx::echo
