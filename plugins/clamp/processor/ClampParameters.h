#pragma once

#include "plugins/clamp/dsp/ChainTables.h"
#include "plugins/strip/dsp/CompSlotParameters.h"
#include "shell/processor/ParameterFamily.h"

namespace jx::clamp
{
/** The 15 parameters that act on the whole chain, in host order. */
inline constexpr std::array globalParameters {
    floatParam ("input", "Input", -24.0f, 24.0f, 0.1f, 0.0f),
    floatParam ("output", "Output", -24.0f, 24.0f, 0.1f, 0.0f),
    unitParameter ("power"),
    floatParam ("mix", "Mix", 0.0f, 100.0f, 0.1f, 100.0f),
    choiceParam ("autogain", "Autogain", "Off|Match Bypass", 0),
    boolParam ("delta", "Delta Monitor", false),
    unitParameter ("unit"),
    floatParam ("pair", "Pair Drift", 0.0f, 1.0f, 0.01f, 0.0f),
    floatParam ("draw", "Supply Draw", 0.25f, 4.0f, 0.01f, 1.0f),   // three slots load the supply
    unitParameter ("chassis"),
    centredParam ("cal", "Drive Cal", 1.0f, 3.0f, 0.0f, 1.732f, 1.0f),
    choiceParam ("quality", "Quality", "ECO|HQ", 1),
    floatParam ("bleed", "Slot Bleed", 0.0f, 4.0f, 0.01f, 0.5f),
    floatParam ("sag", "PSU Sag", 0.0f, 8.0f, 0.01f, 1.0f),
    choiceParam ("order", "Order", "A-B-C|A-C-B|B-A-C|B-C-A|C-A-B|C-B-A", 0),
};

/** A slot's own four rows, without prefix: switched in, engine, and the faders around it. */
constexpr std::array<ParamSpec, 4> slotOwnParameters (bool in, int engine)
{
    return { boolParam ("in", "In", in),
             choiceParam ("model", "Model", "Opto|Mu|FET|VCA", engine),
             floatParam ("drive", "Input", -12.0f, 12.0f, 0.1f, 0.0f),
             floatParam ("makeup", "Makeup", -12.0f, 12.0f, 0.1f, 0.0f) };
}

/** Slot `Slot`'s 55 rows ("c1in" .. "c1vcasymmetry", "Slot A In" ..): its own four, then the
    compressor slot's engine family under its prefix. A fresh instance runs A on FET, B on Opto
    and C (switched out) on VCA. */
template <int Slot>
struct SlotParameters
{
    static constexpr std::array<std::string_view, numSlots> idPrefixes { "c1", "c2", "c3" };
    static constexpr std::array<std::string_view, numSlots> namePrefixes { "Slot A ", "Slot B ", "Slot C " };
    static constexpr std::array<bool, numSlots> inByDefault { true, true, false };
    static constexpr std::array<int, numSlots> engineByDefault { 2, 0, 3 };

    static constexpr auto own = slotOwnParameters (inByDefault[Slot], engineByDefault[Slot]);
    static constexpr FamilyTexts<own.size()> ownTexts { own, idPrefixes[Slot], namePrefixes[Slot] };
    static constexpr FamilyTexts<strip::compSlotParameters.size()> engineTexts { strip::compSlotParameters,
                                                                               idPrefixes[Slot], namePrefixes[Slot] };
    static constexpr auto rows = joinTables (prefixedFamily (own, ownTexts),
                                             prefixedFamily (strip::compSlotParameters, engineTexts));
};

/** The 180 parameters in host order: the globals, then slot A's, B's and C's rows. */
inline constexpr auto parameterTable = joinTables (globalParameters, SlotParameters<0>::rows, SlotParameters<1>::rows,
                                                   SlotParameters<2>::rows);

static_assert (parameterTable.size() == 180);
static_assert (hasUniqueIds (parameterTable));

/** The key of a parameter; an ID the table lacks does not compile. */
consteval ParamKey param (std::string_view id)
{
    return requireParam (parameterTable, id);
}

/** Where one slot's rows stand in the table. */
struct SlotKeys
{
    ParamKey in, model, drive, makeup;
    FamilyKeys engine;
};

consteval SlotKeys findSlotKeys (int slot)
{
    const auto prefix = SlotParameters<0>::idPrefixes[(size_t) slot];
    const auto own = findFamily (parameterTable, slotOwnParameters (true, 0), prefix);
    const auto engine = findFamily (parameterTable, strip::compSlotParameters, prefix);
    if (! own || ! engine)
        throw "a slot's rows are missing from the table";
    return { (*own)[0], (*own)[1], (*own)[2], (*own)[3], *engine };
}

inline constexpr std::array<SlotKeys, numSlots> slotKeyTable { findSlotKeys (0), findSlotKeys (1), findSlotKeys (2) };
} // namespace jx::clamp
