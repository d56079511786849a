/*
 * Holds the tape plug-in's parameter table as compile-time data, with lookups that turn an ID into
 * a key and a level index into flux. Choice parameters are read elsewhere by position, so
 * reordering the entries of a choice string changes what the processor does with it.
 */
#pragma once

#include "shell/processor/ParameterTable.h"

namespace jx::tape
{
/** The 24 parameters of the tape machine, in host order. */
inline constexpr std::array parameterTable {
    floatParam ("input", "Input", -18.0f, 18.0f, 0.1f, 0.0f),
    floatParam ("output", "Output", -24.0f, 12.0f, 0.1f, 0.0f),
    unitParameter ("power"),
    boolParam ("coloron", "Record / Replay", true),
    unitParameter ("draw"),
    unitParameter ("unit"),
    unitParameter ("pair"),
    choiceParam ("autogain", "Autogain", "Off|Match Bypass", 0),
    floatParam ("mix", "Mix", 0.0f, 100.0f, 0.1f, 100.0f),
    choiceParam ("voicing", "Voicing", "Studio|Portable", 0),
    choiceParam ("speed", "Speed", "3.75|7.5|15|30", 2),
    floatParam ("bias", "Bias", -1.0f, 1.0f, 0.01f, 0.0f),
    choiceParam ("stock", "Stock", "456|GP9|Old Reel", 0),
    floatParam ("flutter", "Flutter", 0.0f, 1.0f, 0.001f, 0.12f),
    boolParam ("transport", "Transport", true),
    floatParam ("varispeed", "Varispeed", -3.0f, 3.0f, 0.01f, 0.0f),
    floatParam ("noise", "Noise", 0.0f, 1.0f, 0.001f, 0.15f),
    centredParam ("cal", "Drive Cal", 1.0f, 3.0f, 0.0f, 1.732f, 1.0f),
    floatParam ("azimuth", "Azimuth", -1.0f, 1.0f, 0.01f, 0.0f),
    floatParam ("headwear", "Head Wear", 0.0f, 1.0f, 0.001f, 0.0f),
    choiceParam ("callevel", "Calibration Level", "250|320|500", 1),
    choiceParam ("quality", "Quality", "Eco|HQ", 1),
    unitParameter ("chassis"),
    boolParam ("delta", "Delta Monitor", false),
};

// Keys are looked up by ID, so a duplicate would leave one entry out of reach.
static_assert (hasUniqueIds (parameterTable));
static_assert (hasUnitParameters (parameterTable));

/** The key of a tape parameter; an ID the table lacks does not compile. */
consteval ParamKey param (std::string_view id)
{
    // consteval finishes the string search during compilation, so reading a parameter on the audio
    // thread costs no search.
    return requireParam (parameterTable, id);
}

/** Calibration flux (nWb/m) of a "Calibration Level" index. */
constexpr float calibrationFlux (int index) noexcept
{
    // The order must match the "callevel" choices. Index 1, the default, gives 320; indices below
    // the range give 250 and those above it 500.
    return index <= 0 ? 250.0f : (index == 1 ? 320.0f : 500.0f);
}
} // namespace jx::tape
