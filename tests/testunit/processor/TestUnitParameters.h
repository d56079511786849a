#pragma once

#include "shell/processor/ParameterTable.h"

namespace jx::testunit
{
/** The test unit's parameters: the frame's trims, mix, delta and autogain, then the unit ones. */
inline constexpr std::array parameterTable {
    floatParam ("input", "Input", -24.0f, 24.0f, 0.1f, 0.0f),
    floatParam ("output", "Output", -24.0f, 24.0f, 0.0f, 0.0f),
    floatParam ("mix", "Mix", 0.0f, 100.0f, 0.1f, 100.0f),
    boolParam ("delta", "Delta Monitor", false),
    choiceParam ("autogain", "Autogain", "Off|Drive Comp|Match Bypass", 0),
    unitParameter ("power"),
    unitParameter ("unit"),
    unitParameter ("pair"),
    unitParameter ("draw"),
    unitParameter ("chassis"),
};

static_assert (hasUniqueIds (parameterTable));
static_assert (hasUnitParameters (parameterTable));

consteval ParamKey param (std::string_view id)
{
    return requireParam (parameterTable, id);
}
} // namespace jx::testunit
