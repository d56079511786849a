/*
 * Declares the plug-in's parameters as one constexpr table and turns string IDs into keys while
 * compiling. The processor and the factory presets name parameters by these same IDs, so renaming
 * one means changing both.
 */
#pragma once

#include "shell/processor/ParameterTable.h"

namespace jx::mu
{
/** The 16 parameters of the variable-mu plug-in, in host order. */
inline constexpr std::array parameterTable {
    floatParam ("input", "Input", -24.0f, 24.0f, 0.1f, 0.0f),
    floatParam ("output", "Output", -24.0f, 12.0f, 0.1f, 0.0f),
    choiceParam ("timeconst", "Time Constant",
                 "1 \xc2\xb7 0.3 s|2 \xc2\xb7 0.8 s|3 \xc2\xb7 2 s|4 \xc2\xb7 5 s|5 \xc2\xb7 2 / 10 s auto|"
                 "6 \xc2\xb7 0.3 / 10 / 25 s auto", 1),
    choiceParam ("schpf", "SC High-Pass", "Off|60 Hz|100 Hz|200 Hz", 0),
    choiceParam ("mode", "Mode", "Mastering|Broadcast", 0),
    choiceParam ("channelmode", "Channel Mode", "Linked|Dual Mono|Mid-Side", 0),
    floatParam ("bias", "Bias", -1.0f, 1.0f, 0.01f, 0.0f),
    unitParameter ("unit"),
    unitParameter ("pair"),
    choiceParam ("autogain", "Autogain", "Off|Drive Comp|Match Bypass", 0),
    unitParameter ("power"),
    unitParameter ("draw"),
    centredParam ("iron", "Iron", 0.5f, 2.0f, 0.0f, 1.0f, 1.0f),
    unitParameter ("chassis"),
    centredParam ("cal", "Drive Cal", 1.0f, 3.0f, 0.0f, 1.732f, 1.0f),
    boolParam ("delta", "Delta Monitor", false),
};

// Keys are looked up by ID, so two rows sharing one would be ambiguous; the build stops instead.
static_assert (hasUniqueIds (parameterTable));
static_assert (hasUnitParameters (parameterTable));

/** The key of a variable-mu parameter; an ID the table lacks does not compile. */
consteval ParamKey param (std::string_view id)
{
    // As param() is consteval, the search happens in the compiler and the audio thread compares no
    // strings.
    return requireParam (parameterTable, id);
}
} // namespace jx::mu
