/*
 * Describes the compressor's parameters in a table built at compile time, and gives other code
 * param() to look them up by ID. The order of the choices carries meaning: the processor reads
 * index 0 of channelmode as linked and index 1 of mode as limiting, so swapping options here would
 * swap their behaviour.
 */
#pragma once

#include "shell/processor/ParameterTable.h"

namespace jx::opto
{
/** The 23 parameters of the optical compressor, in host order. */
inline constexpr std::array parameterTable {
    floatParam ("input", "Input", -18.0f, 18.0f, 0.1f, 0.0f),
    floatParam ("peakreduction", "Peak Reduction", 0.0f, 100.0f, 0.1f, 50.0f),
    floatParam ("gain", "Drive", -24.0f, 24.0f, 0.1f, 0.0f),
    floatParam ("output", "Output", -24.0f, 12.0f, 0.1f, 0.0f),
    choiceParam ("mode", "Mode", "Compress|Limit", 0),
    choiceParam ("model", "Model", "JX-2A|JX-3A", 0),
    choiceParam ("channelmode", "Channel Mode", "Linked|Dual Mono", 0),
    centredParam ("attack", "Attack", 0.1f, 10.0f, 0.0f, 1.0f, 1.0f),
    centredParam ("release", "Release", 0.1f, 10.0f, 0.0f, 1.0f, 1.0f),
    floatParam ("tail", "Release Tail", 0.0f, 2.0f, 0.01f, 1.0f),
    floatParam ("tilt", "Spectral Tilt", -6.0f, 12.0f, 0.1f, 0.0f),
    floatParam ("thd", "THD", 0.0f, 100.0f, 0.1f, 25.0f),
    floatParam ("iron", "Iron", 0.0f, 100.0f, 0.1f, 50.0f),
    floatParam ("mix", "Mix", 0.0f, 100.0f, 0.1f, 100.0f),
    unitParameter ("unit"),
    choiceParam ("autogain", "Autogain", "Off|GR Follow|Match Bypass", 0),
    unitParameter ("power"),
    boolParam ("coloron", "Saturation", true),
    unitParameter ("draw"),
    unitParameter ("chassis"),
    centredParam ("cal", "Drive Cal", 1.0f, 3.0f, 0.0f, 1.732f, 1.0f),
    unitParameter ("pair"),
    boolParam ("delta", "Delta Monitor", false),
};

// A repeated ID would leave param() with two candidates, so it stops the build.
static_assert (hasUniqueIds (parameterTable));
static_assert (hasUnitParameters (parameterTable));

/** The key of an optical compressor parameter; an ID the table lacks does not compile. */
consteval ParamKey param (std::string_view id)
{
    // This runs in the compiler, so the ID has to be a constant, and using the key costs no string
    // search at run time.
    return requireParam (parameterTable, id);
}
} // namespace jx::opto
