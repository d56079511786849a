/*
 * Declares a compressor slot's engine parameters once, as a compile-time table of IDs, names,
 * ranges and defaults, and copies their current values into a CompSlotControls. The IDs are the
 * link: compRow turns one into a row while compiling, and readCompSlotEngines uses that row to
 * pick the slot's own key, through which it reads the value. Rows belong to the family and keys to
 * one slot, so the same reader serves slots with different prefixes. The defaults are repeated in
 * CompSlotControls, so a change to one has to be made in both.
 */
#pragma once

#include "plugins/strip/dsp/CompSlotControls.h"
#include "shell/processor/ParameterFamily.h"

namespace jx::strip
{
/**
    The 51 engine parameters of a compressor slot (optical 10, variable-mu 5, FET 25, VCA 11), as
    the channel strip lists them; the three-slot compressor repeats them once per slot under its
    prefixes (FamilyTexts / prefixedFamily). IDs are the CompSlotControls field names.
*/
inline constexpr auto compSlotParameters = std::array {
    floatParam ("optopeakreduction", "Opto Peak Reduction", 0.0f, 100.0f, 0.1f, 50.0f),
    floatParam ("optogain", "Opto Drive", -24.0f, 24.0f, 0.1f, 0.0f),
    choiceParam ("optomode", "Opto Mode", "Compress|Limit", 0),
    choiceParam ("optomodel", "Opto Model", "JX-2A|JX-3A", 0),
    centredParam ("optoattack", "Opto Attack", 0.1f, 10.0f, 0.0f, 1.0f, 1.0f),
    centredParam ("optorelease", "Opto Release", 0.1f, 10.0f, 0.0f, 1.0f, 1.0f),
    floatParam ("optotail", "Opto Release Tail", 0.0f, 2.0f, 0.01f, 1.0f),
    floatParam ("optotilt", "Opto Spectral Tilt", -6.0f, 12.0f, 0.1f, 0.0f),
    floatParam ("optothd", "Opto THD", 0.0f, 100.0f, 0.1f, 25.0f),
    floatParam ("optoiron", "Opto Iron", 0.0f, 100.0f, 0.1f, 50.0f),

    choiceParam ("mutimeconst", "Mu Time Constant",
                 "1 \xc2\xb7 0.3 s|2 \xc2\xb7 0.8 s|3 \xc2\xb7 2 s|4 \xc2\xb7 5 s|5 \xc2\xb7 2 / 10 s auto|"
                 "6 \xc2\xb7 0.3 / 10 / 25 s auto",
                 1),
    choiceParam ("muschpf", "Mu SC High-Pass", "Off|60 Hz|100 Hz|200 Hz", 0),
    choiceParam ("mumode", "Mu Mode", "Mastering|Broadcast", 0),
    floatParam ("mubias", "Mu Bias", -1.0f, 1.0f, 0.01f, 0.0f),
    centredParam ("muiron", "Mu Iron", 0.5f, 2.0f, 0.0f, 1.0f, 1.0f),

    choiceParam ("fetmodel", "FET Model", "FET 76|Crush 760|Germanium|Precision", 0),
    choiceParam ("fetrev", "FET Revision", "Black (LN)|Blue", 0),
    choiceParam ("fetstage", "FET Output Stage", "Class A|Push-Pull|Triode", 0),
    boolParam ("fetr4", "FET Ratio 4", true),
    boolParam ("fetr8", "FET Ratio 8", false),
    boolParam ("fetr12", "FET Ratio 12", false),
    boolParam ("fetr20", "FET Ratio 20", false),
    centredParam ("fetratio", "FET Ratio", 1.0f, 20.0f, 0.1f, 5.0f, 4.0f),
    floatParam ("fetthresh", "FET Threshold", -60.0f, 0.0f, 0.1f, -24.0f),
    centredParam ("fetattack", "FET Attack", 0.02f, 30.0f, 0.0f, 1.0f, 0.2f),
    boolParam ("fetatkoff", "FET Attack Off", false),
    centredParam ("fetrelease", "FET Release", 25.0f, 3200.0f, 0.0f, 300.0f, 300.0f),
    boolParam ("fetautorel", "FET Auto Release", false),
    floatParam ("fetbias", "FET Bias", -1.0f, 1.0f, 0.01f, 0.0f),
    intParam ("fetknee", "FET Comp Curve", 1, 6, 3),
    boolParam ("fetdirty", "FET Dirty Comp", false),
    boolParam ("fetlimiter", "FET Peak Limiter", false),
    boolParam ("fetgateon", "FET Gate On", false),
    choiceParam ("fetgatemode", "FET Gate Mode", "Expander 1:2|Gate 1:20", 0),
    floatParam ("fetgatethresh", "FET Gate Threshold", -80.0f, -20.0f, 0.5f, -50.0f),
    centredParam ("fetgaterel", "FET Gate Release", 25.0f, 5000.0f, 0.0f, 500.0f, 25.0f),
    floatParam ("fetschpf", "FET SC High-Pass", 0.0f, 300.0f, 1.0f, 0.0f),
    boolParam ("fetscemph", "FET SC Emphasis", false),
    floatParam ("fetlink", "FET Stereo Link", 0.0f, 100.0f, 1.0f, 100.0f),
    centredParam ("fetdrive", "FET Drive", 0.5f, 2.0f, 0.0f, 1.0f, 1.0f),

    choiceParam ("vcamodel", "VCA Model", "Console Bus|RMS Punch", 0),
    floatParam ("vcathresh", "VCA Threshold", -60.0f, 0.0f, 0.1f, -18.0f),
    centredParam ("vcaratio", "VCA Ratio", 1.0f, 100.0f, 0.1f, 4.0f, 4.0f),
    choiceParam ("vcaattack", "VCA Attack", "0.1 ms|0.3 ms|1 ms|3 ms|10 ms|30 ms", 4),
    choiceParam ("vcarelease", "VCA Release", "0.1 s|0.3 s|0.6 s|1.2 s|Auto", 4),
    floatParam ("vcamakeup", "VCA Makeup", -24.0f, 24.0f, 0.1f, 0.0f),
    choiceParam ("vcaschpf", "VCA SC High-Pass", "Off|60 Hz|100 Hz|200 Hz", 0),
    choiceParam ("vcaknee", "VCA Knee", "Hard|Over Easy", 1),
    choiceParam ("vcacell", "VCA Cell", "Early Can|Modern IC", 1),
    floatParam ("vcafeedthrough", "VCA Feedthrough", 0.0f, 2.0f, 0.01f, 1.0f),
    floatParam ("vcasymmetry", "VCA Symmetry", -1.0f, 1.0f, 0.01f, 0.0f),
};

// The count is 10 + 5 + 25 + 11. A new parameter stops the build here until the number is raised;
// its CompSlotControls field and its line in readCompSlotEngines are needed too, and this check
// covers neither.
static_assert (compSlotParameters.size() == 51);
// Rows are looked up by ID alone, so two entries sharing one would make compRow ambiguous.
static_assert (hasUniqueIds (compSlotParameters));

/** A compressor-slot parameter's row within the family; an ID the family lacks does not compile. */
consteval std::uint16_t compRow (std::string_view id)
{
    // Being consteval, the search by ID is finished during compilation, so the audio thread
    // compares no strings and reordering the table needs no change to the reader.
    return familyRow (compSlotParameters, id);
}

/**
    Fills the 51 engine fields of `controls` from the family's rows at `keys` (FamilyKeys from
    findFamily) through `values`, the audio thread's cached parameter reads (plain, on and index
    by ParamKey, as ParameterValues offers them): floats unchanged, choices and integers rounded
    to the nearest integer, switches on above 0.5. `model`, `in` and the shared tail (cal, unit,
    pair, rail, quality) belong to the caller.
*/
template <typename Values>
void readCompSlotEngines (const Values& values, FamilyKeys keys, CompSlotControls& c) noexcept
{
    // Each of these goes from family row to the slot's key to the cached value. The one used has
    // to match the parameter's declaration: number for floatParam and centredParam, whole for
    // choiceParam and intParam, on for boolParam.
    const auto number = [&] (std::uint16_t row) { return values.plain (keys[row]); };
    const auto whole = [&] (std::uint16_t row) { return values.index (keys[row]); };
    const auto on = [&] (std::uint16_t row) { return values.on (keys[row]); };

    // Values keep the units of the table, without scaling: a peak reduction of 50 is stored as
    // 50.0, not 0.5.
    c.optopeakreduction = number (compRow ("optopeakreduction"));
    c.optogain = number (compRow ("optogain"));
    c.optomode = whole (compRow ("optomode"));
    c.optomodel = whole (compRow ("optomodel"));
    c.optoattack = number (compRow ("optoattack"));
    c.optorelease = number (compRow ("optorelease"));
    c.optotail = number (compRow ("optotail"));
    c.optotilt = number (compRow ("optotilt"));
    c.optothd = number (compRow ("optothd"));
    c.optoiron = number (compRow ("optoiron"));

    // A choice is stored as its zero-based position in the list of texts, so the order of those
    // texts carries meaning: the default 1 is the second entry, 0.8 s.
    c.mutimeconst = whole (compRow ("mutimeconst"));
    c.muschpf = whole (compRow ("muschpf"));
    c.mumode = whole (compRow ("mumode"));
    c.mubias = number (compRow ("mubias"));
    c.muiron = number (compRow ("muiron"));

    c.fetmodel = whole (compRow ("fetmodel"));
    c.fetrev = whole (compRow ("fetrev"));
    c.fetstage = whole (compRow ("fetstage"));
    // The four ratio switches are read independently and nothing here makes them exclude each
    // other, so none, one or several may be on. The continuous fetratio is copied whatever they
    // say.
    c.fetr4 = on (compRow ("fetr4"));
    c.fetr8 = on (compRow ("fetr8"));
    c.fetr12 = on (compRow ("fetr12"));
    c.fetr20 = on (compRow ("fetr20"));
    c.fetratio = number (compRow ("fetratio"));
    c.fetthresh = number (compRow ("fetthresh"));
    c.fetattack = number (compRow ("fetattack"));
    c.fetatkoff = on (compRow ("fetatkoff"));
    c.fetrelease = number (compRow ("fetrelease"));
    c.fetautorel = on (compRow ("fetautorel"));
    c.fetbias = number (compRow ("fetbias"));
    // An integer parameter whose range begins at 1, so the default 3 arrives as 3. vcaknee, by
    // contrast, is a choice counted from 0.
    c.fetknee = whole (compRow ("fetknee"));
    c.fetdirty = on (compRow ("fetdirty"));
    c.fetlimiter = on (compRow ("fetlimiter"));
    c.fetgateon = on (compRow ("fetgateon"));
    c.fetgatemode = whole (compRow ("fetgatemode"));
    c.fetgatethresh = number (compRow ("fetgatethresh"));
    c.fetgaterel = number (compRow ("fetgaterel"));
    // A continuous value, unlike muschpf and vcaschpf, which are list positions: 100 is stored as
    // 100.0 here, while their 100 Hz entry is stored as 2.
    c.fetschpf = number (compRow ("fetschpf"));
    c.fetscemph = on (compRow ("fetscemph"));
    c.fetlink = number (compRow ("fetlink"));
    c.fetdrive = number (compRow ("fetdrive"));

    c.vcamodel = whole (compRow ("vcamodel"));
    c.vcathresh = number (compRow ("vcathresh"));
    c.vcaratio = number (compRow ("vcaratio"));
    // The list position, not the time: 4 is the 10 ms entry.
    c.vcaattack = whole (compRow ("vcaattack"));
    // Position 4 is Auto, so this number does not stand for a fixed time in every case.
    c.vcarelease = whole (compRow ("vcarelease"));
    c.vcamakeup = number (compRow ("vcamakeup"));
    c.vcaschpf = whole (compRow ("vcaschpf"));
    c.vcaknee = whole (compRow ("vcaknee"));
    c.vcacell = whole (compRow ("vcacell"));
    c.vcafeedthrough = number (compRow ("vcafeedthrough"));
    c.vcasymmetry = number (compRow ("vcasymmetry"));
}
} // namespace jx::strip
