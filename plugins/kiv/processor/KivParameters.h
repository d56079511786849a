/*
 * Defines the plug-in's parameters as one compile-time table and gives the rest of the code
 * checked keys into it. The sixteen controls of a bank are written once in a macro and expanded
 * twice, bare for bank A and with a suffix for bank B, so both banks keep the same ranges, choices
 * and defaults. Choice parameters are read as indexes into their lists, so the order of the
 * choices matters to the engine settings, the response curve and the factory presets.
 */
#pragma once

#include "shell/processor/ParameterTable.h"

namespace jx::kiv
{
// The sixteen EQ controls each bank has; bank B's IDs add a "b" and its names " (B)".
#define JX_KIV_BANK(suffix, nameSuffix)                                                                          \
    boolParam ("eqpin" suffix, "EQP In" nameSuffix, true),                                                      \
    floatParam ("eqplowboost" suffix, "Low Boost" nameSuffix, 0.0f, 10.0f, 0.0f, 0.0f),                         \
    floatParam ("eqplowatten" suffix, "Low Atten" nameSuffix, 0.0f, 10.0f, 0.0f, 0.0f),                         \
    choiceParam ("eqplowfreq" suffix, "Low Freq" nameSuffix, "20|30|60|100", 2),                                \
    floatParam ("eqphiboost" suffix, "Hi Boost" nameSuffix, 0.0f, 10.0f, 0.0f, 0.0f),                           \
    floatParam ("eqpbandwidth" suffix, "Bandwidth" nameSuffix, 0.0f, 10.0f, 0.0f, 5.0f),                        \
    choiceParam ("eqphifreq" suffix, "Hi Freq" nameSuffix, "3k|4k|5k|8k|10k|12k|16k", 4),                       \
    floatParam ("eqphiatten" suffix, "Hi Atten" nameSuffix, 0.0f, 10.0f, 0.0f, 0.0f),                           \
    choiceParam ("eqphiattenfreq" suffix, "Atten Sel" nameSuffix, "5k|10k|20k", 1),                             \
    boolParam ("meqin" suffix, "MEQ In" nameSuffix, true),                                                      \
    floatParam ("meqlowpeak" suffix, "Low Peak" nameSuffix, 0.0f, 10.0f, 0.0f, 0.0f),                           \
    choiceParam ("meqlowfreq" suffix, "Low Peak Freq" nameSuffix, "200|300|500|700|1k", 1),                     \
    floatParam ("meqdip" suffix, "Dip" nameSuffix, 0.0f, 10.0f, 0.0f, 0.0f),                                    \
    choiceParam ("meqdipfreq" suffix, "Dip Freq" nameSuffix, "200|300|500|700|1k|1.5k|2k|3k|4k|5k|7k", 4),      \
    floatParam ("meqhipeak" suffix, "High Peak" nameSuffix, 0.0f, 10.0f, 0.0f, 0.0f),                           \
    choiceParam ("meqhifreq" suffix, "High Peak Freq" nameSuffix, "1.5k|2k|3k|4k|5k", 2)

/** The 49 parameters of the program EQ, in host order. */
inline constexpr std::array parameterTable {
    floatParam ("input", "Input", -18.0f, 18.0f, 0.0f, 0.0f),
    floatParam ("output", "Output", -24.0f, 12.0f, 0.0f, 0.0f),
    unitParameter ("power"),
    boolParam ("coloron", "Tubes & Iron", true),
    unitParameter ("draw"),
    unitParameter ("unit"),
    unitParameter ("pair"),
    unitParameter ("chassis"),
    centredParam ("core", "Core", 0.25f, 4.0f, 0.0f, 1.0f, 1.0f),
    floatParam ("drive", "Drive", 0.0f, 24.0f, 0.0f, 0.0f),
    centredParam ("cal", "Drive Cal", 1.0f, 3.0f, 0.0f, 1.732f, 1.0f),
    boolParam ("meq500mod", "500cps Service Mod", false),
    choiceParam ("term", "Termination", "600R Term|Unterm|Bridge", 0),
    choiceParam ("nfb", "Feedback", "-6 dB|-3 dB|Cal|+3 dB|+6 dB", 2),
    JX_KIV_BANK ("", ""),
    choiceParam ("channelmode", "Channel Mode", "Linked|Dual Mono|Mid-Side", 0),
    choiceParam ("bank", "Edit Bank", "A|B", 0),
    JX_KIV_BANK ("b", " (B)"),
    boolParam ("delta", "Delta Monitor", false),
};

#undef JX_KIV_BANK

// Covers clashes between the banks too: a new ID that equals a bank A ID plus the letter b would
// stop the build.
static_assert (hasUniqueIds (parameterTable));
static_assert (hasUnitParameters (parameterTable));
// 14 entries before bank A, 16 in it, 2 between the banks, 16 in bank B and the delta switch: 14 +
// 16 + 2 + 16 + 1 = 49. One more control in the macro adds two, and needs a slot in BankKeys to
// reach the engine.
static_assert (parameterTable.size() == 49);

/** The key of a program-EQ parameter; an ID the table lacks does not compile. */
consteval ParamKey param (std::string_view id)
{
    // consteval makes the search run while compiling, so a key costs no lookup on the audio
    // thread; the ID must be a constant, not a string built at run time.
    return requireParam (parameterTable, id);
}
} // namespace jx::kiv
