/*
 * Builds the strip's whole parameter list at compile time, as constant tables joined in host
 * order. Most rows are written out; the four VZ bands are made from one family, copied under a
 * prefix with defaults of their own. Positions follow from the join: globals take 0 to 35, PRE 36
 * to 42, VZ 43 to 78, Kiv 79 to 99, the compressor 100 to 150 and delta 151. An inserted row
 * therefore shifts all rows after it, and the assertions near the end stop the build until the
 * counts are updated.
 */
#pragma once

#include "plugins/strip/dsp/CompSlotParameters.h"
#include "shell/processor/ParameterFamily.h"

namespace jx::strip
{
/** The strip's own parameters, in host order; the unit parameters stand where the strip lists them. */
inline constexpr auto globalParameters = std::array {
    floatParam ("input", "Input", -18.0f, 18.0f, 0.1f, 0.0f),
    floatParam ("output", "Output", -24.0f, 12.0f, 0.1f, 0.0f),
    unitParameter ("power"),
    floatParam ("mix", "Mix", 0.0f, 100.0f, 0.1f, 100.0f),
    choiceParam ("autogain", "Autogain", "Off|Match Bypass", 0),
    unitParameter ("unit"),
    unitParameter ("pair"),
    unitParameter ("draw"),
    unitParameter ("chassis"),
    centredParam ("cal", "Drive Cal", 1.0f, 3.0f, 0.0f, 1.732f, 1.0f),
    choiceParam ("quality", "Quality", "ECO|HQ", 1),
    boolParam ("prein", "Preamp In", true),
    boolParam ("eqin", "EQ In", true),
    boolParam ("compin", "Comp In", true),
    choiceParam ("eqpos", "EQ Position", "Pre Comp|Post Comp", 0),
    choiceParam ("eqmodel", "EQ Model", "VZ|JXKiv", 0),
    choiceParam ("compmodel", "Comp Model", "Opto|Mu|FET|VCA", 0),
    floatParam ("bleed", "Crosstalk", 0.0f, 1.0f, 0.0f, 0.5f),
    centredParam ("sag", "PSU Sag", 0.0f, 8.0f, 0.0f, 1.0f, 1.0f),
    floatParam ("tilt", "Tilt", -6.0f, 6.0f, 0.0f, 0.0f),
    boolParam ("clipin", "Clip In", false),
    floatParam ("clipceiling", "Clip Ceiling", -12.0f, 0.0f, 0.0f, -0.3f),
    floatParam ("clipshape", "Clip Shape", 0.0f, 1.0f, 0.0f, 0.25f),
    boolParam ("cliptube", "Clip Tube", false),
    floatParam ("compdrive", "Comp Input", -12.0f, 12.0f, 0.0f, 0.0f),
    floatParam ("compmakeup", "Comp Makeup", -12.0f, 12.0f, 0.0f, 0.0f),
    floatParam ("preout", "Pre Level", -12.0f, 24.0f, 0.0f, 0.0f),
    boolParam ("gatein", "Gate In", false),
    choiceParam ("gatemode", "Gate Mode", "Expander 1:2|Gate 1:20", 0),
    floatParam ("gatethresh", "Gate Threshold", -80.0f, -20.0f, 0.5f, -50.0f),
    centredParam ("gaterel", "Gate Release", 25.0f, 5000.0f, 0.0f, 500.0f, 250.0f),
    boolParam ("chphase", "Channel Phase", false),
    boolParam ("swaplr", "Swap L-R", false),
    boolParam ("muteleft", "Mute Left", false),
    boolParam ("muteright", "Mute Right", false),
    boolParam ("mono", "Mono Sum", false),
};

// The last number of a choice row is its default, counted from zero: 1 starts premodel on "Class A
// 73" and presource on "Line". A text inserted ahead of the default changes which one it names.
inline constexpr auto preParameters = std::array {
    choiceParam ("premodel", "Pre Model", "Precision|Class A 73|Op-Amp 12|Tube 76|Porta 4-Track", 1),
    choiceParam ("presource", "Pre Source", "Mic|Line", 1),
    choiceParam ("prez", "Pre Input Z", "Hi 1200R|Lo 300R", 0),
    floatParam ("pregain", "Pre Gain", -10.0f, 80.0f, 0.1f, 0.0f),
    boolParam ("prepad", "Pre Pad", false),
    boolParam ("prephase", "Pre Phase", false),
    centredParam ("preiron", "Pre Iron", 0.5f, 2.0f, 0.0f, 1.0f, 1.0f),
};

// One text for both filter slopes, so the high-pass and low-pass lists cannot drift apart. It is
// undefined again below the table, which keeps the macro out of including files.
#define JX_STRIP_SLOPES "6 dB/oct|12 dB/oct|18 dB/oct|24 dB/oct"
// These eight rows belong to the whole EQ and stand ahead of the bands, at positions 43 to 50 of
// the joined table.
inline constexpr auto vzChannelParameters = std::array {
    choiceParam ("vzmodel", "VZ Model", "Precision|Console E|Console G|Discrete 550|Inductor 73", 0),
    floatParam ("vzdrive", "VZ Drive", 0.0f, 100.0f, 0.1f, 25.0f),
    boolParam ("vzhpon", "VZ High-Pass", false),
    centredParam ("vzhpfreq", "VZ HP Frequency", 20.0f, 2000.0f, 0.0f, 100.0f, 80.0f),
    choiceParam ("vzhpslope", "VZ HP Slope", JX_STRIP_SLOPES, 1),
    boolParam ("vzlpon", "VZ Low-Pass", false),
    centredParam ("vzlpfreq", "VZ LP Frequency", 1000.0f, 30000.0f, 0.0f, 10000.0f, 20000.0f),
    choiceParam ("vzlpslope", "VZ LP Slope", JX_STRIP_SLOPES, 1),
};
#undef JX_STRIP_SLOPES

/** One VZ band's seven parameters without its prefix ("vzb1", "VZ Low "); the band's own
    frequency, Q and shape defaults are set where the band is made. */
inline constexpr auto vzBandParameters = std::array {
    boolParam ("on", "On", true),
    centredParam ("freq", "Frequency", 20.0f, 20000.0f, 0.0f, 1000.0f, 1000.0f),
    floatParam ("gain", "Gain", -24.0f, 24.0f, 0.1f, 0.0f),
    centredParam ("q", "Q", 0.1f, 20.0f, 0.0f, 1.0f, 1.0f),
    choiceParam ("shape", "Shape", "Off|Bell|Low Shelf|High Shelf|Notch", 1),
    boolParam ("dyn", "Dynamic", false),
    floatParam ("thresh", "Threshold", -60.0f, 0.0f, 0.1f, -30.0f),
};

using VzBandTexts = FamilyTexts<vzBandParameters.size()>;

// Makes one band: a copy of the seven family rows under the band's prefix, with three defaults
// replaced. Ranges, steps and the remaining defaults stay common to all four bands, so a change in
// vzBandParameters reaches each of them.
constexpr auto vzBand (const VzBandTexts& texts, float freq, float q, int shape)
{
    auto rows = prefixedFamily (vzBandParameters, texts);
    // Rows are found by their bare ID in the unprefixed family. The index also fits the copy,
    // because prefixing keeps the order; "freq" is row 1 in both.
    rows[familyRow (vzBandParameters, "freq")].defaultValue = freq;
    rows[familyRow (vzBandParameters, "q")].defaultValue = q;
    // The shape is an index into the family's choice texts, held as a float like every default: 2
    // is "Low Shelf".
    rows[familyRow (vzBandParameters, "shape")].defaultValue = (float) shape;
    return rows;
}

// The ID prefix joins without a separator and the name prefix brings its own space, so the "gain"
// row becomes "vzb1gain", shown as "VZ Low Gain".
inline constexpr VzBandTexts vzBand1Texts { vzBandParameters, "vzb1", "VZ Low " };
inline constexpr VzBandTexts vzBand2Texts { vzBandParameters, "vzb2", "VZ Low Mid " };
inline constexpr VzBandTexts vzBand3Texts { vzBandParameters, "vzb3", "VZ High Mid " };
inline constexpr VzBandTexts vzBand4Texts { vzBandParameters, "vzb4", "VZ High " };

// The outer bands start as shelves, low (2) at 100 Hz and high (3) at 10 kHz, and the inner two as
// bells (1). Eight channel rows and four times seven band rows make the 36 asserted below.
inline constexpr auto vzParameters = joinTables (vzChannelParameters,
                                                 vzBand (vzBand1Texts, 100.0f, 0.7071f, 2),
                                                 vzBand (vzBand2Texts, 500.0f, 1.0f, 1),
                                                 vzBand (vzBand3Texts, 2000.0f, 1.0f, 1),
                                                 vzBand (vzBand4Texts, 10000.0f, 0.7071f, 3));

// Keep the "kiv" beginning on new IDs here: the curve probe watches this family by that prefix,
// and a row without it would not trigger a new EQ measurement. Choice defaults are indices, so 2
// sets kivnfb to "Cal", the middle of its five steps, and 4 sets kiveqphifreq to "10k".
inline constexpr auto kivParameters = std::array {
    centredParam ("kivcore", "Kiv Core", 0.25f, 4.0f, 0.0f, 1.0f, 1.0f),
    floatParam ("kivdrive", "Kiv Drive", 0.0f, 24.0f, 0.0f, 0.0f),
    boolParam ("kivmeq500mod", "Kiv 500cps Service Mod", false),
    choiceParam ("kivterm", "Kiv Termination", "600R Term|Unterm|Bridge", 0),
    choiceParam ("kivnfb", "Kiv Feedback", "-6 dB|-3 dB|Cal|+3 dB|+6 dB", 2),
    boolParam ("kiveqpin", "Kiv EQP In", true),
    floatParam ("kiveqplowboost", "Kiv Low Boost", 0.0f, 10.0f, 0.0f, 0.0f),
    floatParam ("kiveqplowatten", "Kiv Low Atten", 0.0f, 10.0f, 0.0f, 0.0f),
    choiceParam ("kiveqplowfreq", "Kiv Low Freq", "20|30|60|100", 2),
    floatParam ("kiveqphiboost", "Kiv Hi Boost", 0.0f, 10.0f, 0.0f, 0.0f),
    floatParam ("kiveqpbandwidth", "Kiv Bandwidth", 0.0f, 10.0f, 0.0f, 5.0f),
    choiceParam ("kiveqphifreq", "Kiv Hi Freq", "3k|4k|5k|8k|10k|12k|16k", 4),
    floatParam ("kiveqphiatten", "Kiv Hi Atten", 0.0f, 10.0f, 0.0f, 0.0f),
    choiceParam ("kiveqphiattenfreq", "Kiv Atten Sel", "5k|10k|20k", 1),
    boolParam ("kivmeqin", "Kiv MEQ In", true),
    floatParam ("kivmeqlowpeak", "Kiv Low Peak", 0.0f, 10.0f, 0.0f, 0.0f),
    choiceParam ("kivmeqlowfreq", "Kiv Low Peak Freq", "200|300|500|700|1k", 1),
    floatParam ("kivmeqdip", "Kiv Dip", 0.0f, 10.0f, 0.0f, 0.0f),
    choiceParam ("kivmeqdipfreq", "Kiv Dip Freq", "200|300|500|700|1k|1.5k|2k|3k|4k|5k|7k", 4),
    floatParam ("kivmeqhipeak", "Kiv High Peak", 0.0f, 10.0f, 0.0f, 0.0f),
    choiceParam ("kivmeqhifreq", "Kiv High Peak Freq", "1.5k|2k|3k|4k|5k", 2),
};

// An array of one row, so that joinTables can take it like the other tables.
inline constexpr auto deltaParameter = std::array { boolParam ("delta", "Delta Monitor", false) };

/** The strip's 152 parameters in host order: the globals, the PRE, VZ, Kiv and compressor
    families, and the delta monitor last. */
inline constexpr auto parameterTable =
    joinTables (globalParameters, preParameters, vzParameters, kivParameters, compSlotParameters, deltaParameter);

// Fails when a row is added or dropped without updating the count. The tables here give 36 + 7 +
// 36 + 21 + 1 = 101 rows, which leaves 51 for the compressor family.
static_assert (parameterTable.size() == 152);
// The total alone would miss a row moved from one of these tables to another, since the sum stays
// the same.
static_assert (globalParameters.size() == 36 && vzParameters.size() == 36 && kivParameters.size() == 21);
// Checked on the joined table, because a prefixed band ID could clash with one from another
// family. Lookups such as param go by ID and need it to name a single row.
static_assert (hasUniqueIds (parameterTable));
static_assert (hasUnitParameters (parameterTable));

/** The key of a strip parameter; an ID the table lacks does not compile. */
consteval ParamKey param (std::string_view id)
{
    // Runs only at compile time, so the ID must be a constant; one put together at run time cannot
    // be looked up here.
    return requireParam (parameterTable, id);
}

/** Where the compressor slot's family and each VZ band stand in the table. */
inline constexpr FamilyKeys compFamilyKeys = *findFamily (parameterTable, compSlotParameters, "");
// Indexed from zero, so vzBandKeys[0] is the band with prefix "vzb1". The results are dereferenced
// in a constant expression, so a band missing from the table stops the build and cannot leave an
// empty key at run time.
inline constexpr std::array<FamilyKeys, 4> vzBandKeys {
    *findFamily (parameterTable, vzBandParameters, "vzb1"), *findFamily (parameterTable, vzBandParameters, "vzb2"),
    *findFamily (parameterTable, vzBandParameters, "vzb3"), *findFamily (parameterTable, vzBandParameters, "vzb4"),
};
} // namespace jx::strip
