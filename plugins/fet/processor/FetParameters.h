/*
 * Describes the parameters of the FET plug-in in one compile-time table and checks that table
 * while compiling. Most rows give an ID, a name, limits and a default; the choice rows pack their
 * texts into one string with | between them, and the five unit rows at the end give only an ID. A
 * parameter is named through param(), which looks its ID up during compilation, so a mistyped ID
 * stops the build instead of failing at run time.
 */
#pragma once

#include "shell/processor/ParameterTable.h"

namespace jx::fet
{
/** The 38 parameters of the FET plug-in, in host order. */
inline constexpr std::array parameterTable {
    floatParam ("input", "Input", -24.0f, 24.0f, 0.1f, 0.0f),
    floatParam ("output", "Output", -24.0f, 24.0f, 0.1f, 0.0f),
    choiceParam ("model", "Model", "FET 76|Crush 760|Germanium|Precision", 0),
    choiceParam ("rev", "Revision", "Black (LN)|Blue", 0),
    choiceParam ("stage", "Output Stage", "Class A|Push-Pull|Triode", 0),
    boolParam ("r4", "Ratio 4", true),
    boolParam ("r8", "Ratio 8", false),
    boolParam ("r12", "Ratio 12", false),
    boolParam ("r20", "Ratio 20", false),
    centredParam ("ratio", "Ratio", 1.0f, 20.0f, 0.1f, 5.0f, 4.0f),
    floatParam ("thresh", "Threshold", -60.0f, 0.0f, 0.1f, -24.0f),
    centredParam ("attack", "Attack", 0.02f, 30.0f, 0.0f, 1.0f, 0.2f),
    boolParam ("atkoff", "Attack Off", false),
    centredParam ("release", "Release", 25.0f, 3200.0f, 0.0f, 300.0f, 300.0f),
    boolParam ("autorel", "Auto Release", false),
    floatParam ("bias", "Bias", -1.0f, 1.0f, 0.01f, 0.0f),
    intParam ("knee", "Comp Curve", 1, 6, 3),
    boolParam ("dirty", "Dirty Comp", false),
    boolParam ("limiter", "Peak Limiter", false),
    boolParam ("gateon", "Gate On", false),
    choiceParam ("gatemode", "Gate Mode", "Expander 1:2|Gate 1:20", 0),
    floatParam ("gatethresh", "Gate Threshold", -80.0f, -20.0f, 0.5f, -50.0f),
    centredParam ("gaterel", "Gate Release", 25.0f, 5000.0f, 0.0f, 500.0f, 25.0f),
    floatParam ("schpf", "SC High-Pass", 0.0f, 300.0f, 1.0f, 0.0f),
    boolParam ("scemph", "SC Emphasis", false),
    boolParam ("sclisten", "SC Listen", false),
    floatParam ("link", "Stereo Link", 0.0f, 100.0f, 1.0f, 100.0f),
    boolParam ("delta", "Delta Monitor", false),
    floatParam ("mix", "Mix", 0.0f, 100.0f, 0.1f, 100.0f),
    centredParam ("drive", "Drive", 0.5f, 2.0f, 0.0f, 1.0f, 1.0f),
    boolParam ("coloron", "Color", true),
    centredParam ("cal", "Drive Cal", 1.0f, 3.0f, 0.0f, 1.732f, 1.0f),
    choiceParam ("autogain", "Autogain", "Off|Drive Comp|Match Bypass", 0),
    unitParameter ("power"),
    unitParameter ("unit"),
    unitParameter ("pair"),
    unitParameter ("draw"),
    unitParameter ("chassis"),
};

// Lookup goes by ID alone, so two rows sharing one would be ambiguous; a copied row whose ID was
// left unchanged fails here.
static_assert (hasUniqueIds (parameterTable));
static_assert (hasUnitParameters (parameterTable));

/** The key of a FET parameter; an ID the table lacks does not compile. */
consteval ParamKey param (std::string_view id)
{
    // Being consteval, this runs only in the compiler, so id has to be a constant: the literal
    // "mix" works, a string read at run time does not.
    return requireParam (parameterTable, id);
}
} // namespace jx::fet
