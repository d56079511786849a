#pragma once

#include "shell/processor/ParameterTable.h"

namespace jx::rack
{
/** The seven rack parameters, in host order. */
inline constexpr std::array parameterTable {
    floatParam ("crosstalk", "Crosstalk", 0.0f, 1.0f, 0.001f, 0.5f),
    choiceParam ("character", "Character", "Console|Broadcast", 0),
    intParam ("chassis", "Chassis Frame", 1, 4, 1),
    centredParam ("sag", "PSU Sag", 0.5f, 8.0f, 0.0f, 2.0f, 1.0f),
    centredParam ("ripple", "PSU Ripple", 0.0f, 8.0f, 0.0f, 1.0f, 1.0f),
    choiceParam ("mains", "Mains", "60 Hz|50 Hz", 0),
    centredParam ("busbar", "Bus Bar", 0.0f, 8.0f, 0.0f, 1.0f, 1.0f),
};

static_assert (hasUniqueIds (parameterTable));

/** The key of a rack parameter; an ID the table lacks does not compile. */
consteval ParamKey param (std::string_view id)
{
    return requireParam (parameterTable, id);
}
} // namespace jx::rack
