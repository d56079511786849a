#pragma once

#include "shell/processor/ParameterTable.h"

namespace jx::pre
{
/** The 17 parameters of the preamp, in host order. */
inline constexpr std::array parameterTable {
    unitParameter ("power"),
    boolParam ("coloron", "Saturation", true),
    choiceParam ("model", "Model", "Precision|Class A 73|Op-Amp 12|Tube 76|Porta 4-Track", 1),
    choiceParam ("source", "Source", "Mic|Line", 1),
    choiceParam ("z", "Input Z", "Hi 1200R|Lo 300R", 0),
    floatParam ("gain", "Gain", -25.0f, 80.0f, 0.1f, 0.0f),
    floatParam ("output", "Output", -24.0f, 12.0f, 0.1f, 0.0f),
    boolParam ("pad", "Pad", false),
    boolParam ("phase", "Phase", false),
    choiceParam ("autogain", "Autogain", "Off|Match", 1),
    unitParameter ("unit"),
    unitParameter ("pair"),
    unitParameter ("draw"),
    unitParameter ("chassis"),
    centredParam ("cal", "Drive Cal", 1.0f, 3.0f, 0.0f, 1.732f, 1.0f),
    centredParam ("iron", "Iron", 0.5f, 2.0f, 0.0f, 1.0f, 1.0f),
    boolParam ("delta", "Delta Monitor", false),
};

static_assert (hasUniqueIds (parameterTable));
static_assert (hasUnitParameters (parameterTable));

/** The key of a preamp parameter; an ID the table lacks does not compile. */
consteval ParamKey param (std::string_view id)
{
    return requireParam (parameterTable, id);
}
} // namespace jx::pre
