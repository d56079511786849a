/*
 * Declares the plug-in's parameters as one compile-time table and turns string IDs into keys for
 * it. Macros write the filter and band entries once and are expanded for each bank, so the banks
 * cannot drift apart in range or default. Code elsewhere calls param() with an ID, which is
 * resolved during compilation, and the assertions reject a table with duplicate IDs or a wrong
 * length.
 */
#pragma once

#include "shell/processor/ParameterTable.h"

namespace jx::vz
{
// The pass filters and the four bands of one bank; bank B's IDs add a "b" and its names " (B)".
#define JX_VZ_SLOPES "6 dB/oct|12 dB/oct|18 dB/oct|24 dB/oct"
// The suffix has to be a string literal, because it is joined to the ID by literal concatenation:
// "hpon" and "b" give "hponb". Slope default 1 is the second choice, 12 dB/oct.
#define JX_VZ_FILTERS(suffix, nameSuffix)                                                                        \
    boolParam ("hpon" suffix, "High-Pass" nameSuffix, false),                                                   \
    centredParam ("hpfreq" suffix, "HP Frequency" nameSuffix, 20.0f, 2000.0f, 0.0f, 100.0f, 80.0f),             \
    choiceParam ("hpslope" suffix, "HP Slope" nameSuffix, JX_VZ_SLOPES, 1),                                     \
    boolParam ("lpon" suffix, "Low-Pass" nameSuffix, false),                                                    \
    centredParam ("lpfreq" suffix, "LP Frequency" nameSuffix, 1000.0f, 30000.0f, 0.0f, 10000.0f, 20000.0f),     \
    choiceParam ("lpslope" suffix, "LP Slope" nameSuffix, JX_VZ_SLOPES, 1)
// #n puts the band number into the ID, so band 3 of bank B has its gain in "b3gainb". The shape
// argument is an index into the choice list; the processor and the editor map it through tables in
// this same order.
#define JX_VZ_BAND(n, band, freq, q, shape, suffix, nameSuffix)                                                  \
    boolParam ("b" #n "on" suffix, band " On" nameSuffix, true),                                                \
    centredParam ("b" #n "freq" suffix, band " Frequency" nameSuffix, 20.0f, 20000.0f, 0.0f, 1000.0f, freq),    \
    floatParam ("b" #n "gain" suffix, band " Gain" nameSuffix, -24.0f, 24.0f, 0.1f, 0.0f),                      \
    centredParam ("b" #n "q" suffix, band " Q" nameSuffix, 0.1f, 20.0f, 0.0f, 1.0f, q),                         \
    choiceParam ("b" #n "shape" suffix, band " Shape" nameSuffix, "Off|Bell|Low Shelf|High Shelf|Notch", shape), \
    boolParam ("b" #n "dyn" suffix, band " Dynamic" nameSuffix, false),                                         \
    floatParam ("b" #n "thresh" suffix, band " Threshold" nameSuffix, -60.0f, 0.0f, 0.1f, -30.0f)
// No comma after the last band, since the table adds one after each expansion. Default shapes are
// Low Shelf for band 1, Bell for 2 and 3, and High Shelf for 4.
#define JX_VZ_BANDS(suffix, nameSuffix)                                                                          \
    JX_VZ_BAND (1, "Low", 100.0f, 0.7071f, 2, suffix, nameSuffix),                                              \
    JX_VZ_BAND (2, "Low Mid", 500.0f, 1.0f, 1, suffix, nameSuffix),                                             \
    JX_VZ_BAND (3, "High Mid", 2000.0f, 1.0f, 1, suffix, nameSuffix),                                           \
    JX_VZ_BAND (4, "High", 10000.0f, 0.7071f, 3, suffix, nameSuffix)

/** The 85 parameters of the versatile EQ in host order, the unit parameters where the unit's
    own order puts them. */
inline constexpr auto parameterTable = std::array {
    floatParam ("input", "Input", -18.0f, 18.0f, 0.1f, 0.0f),
    floatParam ("output", "Output", -24.0f, 12.0f, 0.1f, 0.0f),
    unitParameter ("power"),
    boolParam ("coloron", "Line Stage", true),
    unitParameter ("draw"),
    unitParameter ("unit"),
    unitParameter ("pair"),
    floatParam ("mix", "Mix", 0.0f, 100.0f, 0.1f, 100.0f),
    choiceParam ("model", "Model", "Precision|Console E|Console G|Discrete 550|Inductor 73", 0),
    floatParam ("drive", "Drive", 0.0f, 100.0f, 0.1f, 25.0f),
    boolParam ("eqin", "EQ In", true),
    boolParam ("delta", "Delta Monitor", false),
    intParam ("listen", "Band Listen", 0, 4, 0),
    JX_VZ_FILTERS ("", ""),
    JX_VZ_BANDS ("", ""),
    unitParameter ("chassis"),
    centredParam ("cal", "Drive Cal", 1.0f, 3.0f, 0.0f, 1.732f, 1.0f),
    choiceParam ("channelmode", "Channel Mode", "Linked|Dual Mono|Mid-Side", 0),
    choiceParam ("bank", "Edit Bank", "A|B", 0),
    JX_VZ_FILTERS ("b", " (B)"),
    JX_VZ_BANDS ("b", " (B)"),
};

#undef JX_VZ_BANDS
#undef JX_VZ_BAND
#undef JX_VZ_FILTERS
#undef JX_VZ_SLOPES

static_assert (hasUniqueIds (parameterTable));
static_assert (hasUnitParameters (parameterTable));
// Each bank has 6 filter and 4 * 7 band entries, 34 in all; two banks plus the 17 single
// parameters make 85.
static_assert (parameterTable.size() == 85);

/** The key of a versatile-EQ parameter; an ID the table lacks does not compile. */
consteval ParamKey param (std::string_view id)
{
    return requireParam (parameterTable, id);
}
} // namespace jx::vz
