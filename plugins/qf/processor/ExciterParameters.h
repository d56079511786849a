#pragma once

#include "shell/processor/ParameterTable.h"

namespace jx::qf
{
/** The value at mid travel of a knob whose centre sits at proportion p of its range. */
constexpr float atProportion (float start, float end, float p) { return start + p * (end - start); }

/** The 17 parameters of the exciter, in host order. */
inline constexpr std::array parameterTable {
    unitParameter ("power"),
    boolParam ("coloron", "Generator", true),
    floatParam ("input", "Input", -18.0f, 18.0f, 0.1f, 0.0f),
    floatParam ("output", "Output", -24.0f, 12.0f, 0.1f, 0.0f),
    centredParam ("hftune", "Tune", 700.0f, 7000.0f, 0.0f, atProportion (700.0f, 7000.0f, 0.24031746f), 3000.0f),
    floatParam ("harm", "Harmonics", 0.0f, 100.0f, 0.1f, 25.0f),
    floatParam ("qfmix", "Mix", 0.0f, 100.0f, 0.1f, 20.0f),
    centredParam ("lftune", "LF Tune", 50.0f, 150.0f, 0.0f, atProportion (50.0f, 150.0f, 0.37f), 80.0f),
    floatParam ("girth", "Girth", 0.0f, 100.0f, 0.1f, 0.0f),
    centredParam ("overhang", "Overhang", 60.0f, 400.0f, 0.0f, atProportion (60.0f, 400.0f, 0.27941176f), 90.0f),
    choiceParam ("autogain", "Autogain", "Off|Match", 0),
    unitParameter ("unit"),
    unitParameter ("pair"),
    unitParameter ("draw"),
    unitParameter ("chassis"),
    centredParam ("cal", "Drive Cal", 1.0f, 3.0f, 0.0f, atProportion (1.0f, 3.0f, 0.366f), 1.0f),
    boolParam ("delta", "Delta Monitor", false),
};

static_assert (hasUniqueIds (parameterTable));
static_assert (hasUnitParameters (parameterTable));
static_assert (parameterTable.size() == 17);

/** The key of an exciter parameter; an ID the table lacks does not compile. */
consteval ParamKey param (std::string_view id)
{
    return requireParam (parameterTable, id);
}
} // namespace jx::qf
