#pragma once

#include "StripParameters.h"

#include <array>
#include <string_view>

namespace jx::strip
{
/** One setting of a factory recipe: a parameter and its plain value (a choice's index, 0 or 1
    for a switch). */
struct RecipePair
{
    std::string_view id;
    float value;
};

/** A factory recipe: its name and its pairs, [first, last) of recipePairs. Applying one returns
    the strip to its defaults (but for the rack frame, Drive Cal, power and autogain) and sets
    only the pairs, so a recipe states what differs from a flat channel. */
struct Recipe
{
    std::string_view name;
    std::size_t first, last;
};

inline constexpr std::array<RecipePair, 134> recipePairs { {
    // Vocal - Smooth
    { "premodel", 1 }, { "pregain", 22 }, { "vzhpon", 1 }, { "vzhpfreq", 90 }, { "vzb4gain", 2 },
    { "vzb4freq", 11000 }, { "compmodel", 0 }, { "optopeakreduction", 60 }, { "optogain", 3 }, { "compmakeup", 4 },
    // Vocal - Forward
    { "premodel", 3 }, { "pregain", 30 }, { "vzmodel", 1 }, { "vzhpon", 1 }, { "vzhpfreq", 100 }, { "vzb3gain", 2.5f },
    { "vzb3freq", 3200 }, { "compmodel", 2 }, { "fetthresh", -28 }, { "fetattack", 0.8f }, { "fetrelease", 200 },
    { "compmakeup", 6 },
    // Guitar - Electric
    { "premodel", 2 }, { "pregain", 26 }, { "vzmodel", 3 }, { "vzb2gain", 1.5f }, { "vzb2freq", 800 }, { "vzlpon", 1 },
    { "vzlpfreq", 9000 }, { "compmodel", 2 }, { "fetthresh", -22 }, { "fetattack", 8 }, { "fetrelease", 400 },
    { "compmakeup", 6 },
    // Guitar - Acoustic
    { "premodel", 0 }, { "pregain", 4 }, { "eqmodel", 1 }, { "kiveqplowatten", 1.5f }, { "kiveqphiboost", 2.5f },
    { "kiveqpbandwidth", 6 }, { "compmodel", 0 }, { "optopeakreduction", 35 }, { "compmakeup", 3 },
    // Bass - Round
    { "premodel", 1 }, { "pregain", 26 }, { "preiron", 1.4f }, { "eqmodel", 1 }, { "kiveqplowboost", 3 },
    { "kiveqplowatten", 2 }, { "kiveqplowfreq", 2 }, { "compmodel", 0 }, { "optopeakreduction", 55 }, { "compmakeup", 4 },
    // Bass - Grind
    { "premodel", 3 }, { "pregain", 36 }, { "compmodel", 2 }, { "fetmodel", 2 }, { "fetthresh", -30 }, { "compdrive", 4 },
    { "compmakeup", 7 }, { "tilt", -0.5f },
    // Snare - Crack
    { "premodel", 2 }, { "pregain", 20 }, { "vzb2gain", 2 }, { "vzb2freq", 200 }, { "vzb3gain", 3 }, { "vzb3freq", 5000 },
    { "compmodel", 2 }, { "fetthresh", -24 }, { "fetattack", 6 }, { "fetrelease", 120 }, { "fetgateon", 1 },
    { "fetgatethresh", -45 }, { "compmakeup", 5 }, { "clipin", 1 }, { "clipceiling", -0.5f }, { "clipshape", 0.7f },
    // Kick - Punch
    { "vzb1gain", 2.5f }, { "vzb1freq", 55 }, { "vzb2gain", -2.5f }, { "vzb2freq", 400 }, { "compmodel", 3 },
    { "vcamodel", 1 }, { "vcathresh", -20 }, { "vcaratio", 6 }, { "clipin", 1 }, { "clipceiling", -0.3f },
    { "clipshape", 0.8f },
    // Drum Bus - Glue
    { "compmodel", 3 }, { "vcathresh", -18 }, { "vcaratio", 4 }, { "vcaattack", 4 }, { "vcarelease", 4 },
    { "compdrive", 2 }, { "tilt", 0.5f }, { "clipin", 1 }, { "clipceiling", -0.3f }, { "clipshape", 0.2f },
    // Mix Bus - Console
    { "premodel", 0 }, { "vzmodel", 2 }, { "vzb2gain", 1 }, { "vzb2freq", 250 }, { "compmodel", 3 }, { "vcathresh", -24 },
    { "vcaratio", 2 }, { "vcarelease", 4 }, { "clipin", 1 }, { "clipceiling", -0.3f }, { "clipshape", 0.15f },
    // Mix Bus - Tube Glue
    { "premodel", 0 }, { "compmodel", 1 }, { "mutimeconst", 2 }, { "mubias", 0.15f }, { "compdrive", 2 }, { "clipin", 1 },
    { "clipceiling", -0.3f }, { "clipshape", 0.1f },
    // Crush FX
    { "premodel", 3 }, { "pregain", 34 }, { "eqpos", 1 }, { "compmodel", 2 }, { "fetr4", 0 }, { "fetr20", 1 },
    { "fetdirty", 1 }, { "fetthresh", -34 }, { "fetdrive", 1.6f },
    // Porta Lo-Fi
    { "premodel", 4 }, { "pregain", 18 }, { "eqmodel", 1 }, { "kivcore", 0.5f }, { "compmodel", 0 }, { "optomode", 1 },
    { "optopeakreduction", 70 }, { "compmakeup", 7 },
} };

inline constexpr std::array<Recipe, 14> recipes { {
    { "Flat Channel (Default)", 0, 0 },
    { "Vocal - Smooth", 0, 10 },
    { "Vocal - Forward", 10, 22 },
    { "Guitar - Electric", 22, 34 },
    { "Guitar - Acoustic", 34, 43 },
    { "Bass - Round", 43, 53 },
    { "Bass - Grind", 53, 61 },
    { "Snare - Crack", 61, 77 },
    { "Kick - Punch", 77, 88 },
    { "Drum Bus - Glue", 88, 98 },
    { "Mix Bus - Console", 98, 109 },
    { "Mix Bus - Tube Glue", 109, 117 },
    { "Crush FX", 117, 126 },
    { "Porta Lo-Fi", 126, 134 },
} };

/** True when the recipes cover the pairs in order, each pair naming a parameter of the strip
    with a value inside its range. */
constexpr bool recipesAreSound()
{
    std::size_t next = 0;
    for (const auto& recipe : recipes)
    {
        if (recipe.first != next || recipe.last < recipe.first)
            return false;
        next = recipe.last;
    }
    if (next != recipePairs.size())
        return false;

    for (const auto& pair : recipePairs)
    {
        const auto key = findParam (parameterTable, pair.id);
        if (! key.has_value())
            return false;
        const auto& spec = parameterTable[key->index];
        if (pair.value < spec.start || pair.value > spec.end)
            return false;
    }
    return true;
}

static_assert (recipesAreSound());
} // namespace jx::strip
