/*
 * Holds the chain presets and the list of parameters they leave alone. A preset is a name with
 * pairs of parameter ID and value in the parameter's own units, so a mix of 35 is 35 on its 0..100
 * range. The IDs are plain strings that the compiler does not check against the parameter table,
 * so a renamed parameter or a reordered choice list has to be carried over here by hand.
 */
#include "ClampPresets.h"

namespace jx::clamp
{
const PresetTable& chainPresets()
{
    // Engines: 0 Opto, 1 Mu, 2 FET, 3 VCA. Mu time constant 4 is "5 · 2 / 10 s auto" and 5
    // "6 · 0.3 / 10 / 25 s auto"; VCA attack 1 is 0.3 ms, 2 is 1 ms and 5 is 30 ms.
    static const PresetTable presets {
        { "Manual Reference", {} },
        { "Vocal Catch & Ride", { { "c1in", 1.0f }, { "c1model", 2.0f }, { "c1fetratio", 4.0f }, { "c1fetthresh", -28.0f },
                                  { "c2in", 1.0f }, { "c2model", 0.0f }, { "c2optopeakreduction", 40.0f },
                                  { "c3in", 0.0f } } },
        { "Bus Glue", { { "c1in", 1.0f }, { "c1model", 3.0f }, { "c1vcathresh", -14.0f }, { "c1vcaratio", 2.0f },
                        { "c2in", 1.0f }, { "c2model", 1.0f }, { "c2mutimeconst", 4.0f }, { "c3in", 0.0f } } },
        { "Drum Bus Punch", { { "c1in", 1.0f }, { "c1model", 2.0f }, { "c1fetthresh", -20.0f }, { "c1fetratio", 8.0f },
                              { "c2in", 1.0f }, { "c2model", 3.0f }, { "c2vcathresh", -10.0f }, { "c2vcaratio", 2.0f },
                              { "c2vcaattack", 5.0f }, { "c3in", 0.0f } } },
        { "Master Lane", { { "c1in", 1.0f }, { "c1model", 0.0f }, { "c1optopeakreduction", 25.0f },
                           { "c2in", 1.0f }, { "c2model", 1.0f }, { "c2mutimeconst", 4.0f },
                           { "c3in", 1.0f }, { "c3model", 3.0f }, { "c3vcathresh", -6.0f }, { "c3vcaratio", 10.0f },
                           { "c3vcaattack", 2.0f } } },
        { "Parallel Crush", { { "c1in", 1.0f }, { "c1model", 2.0f }, { "c1fetratio", 20.0f }, { "c1fetthresh", -40.0f },
                              { "c1drive", 8.0f }, { "c2in", 0.0f }, { "c3in", 0.0f }, { "mix", 35.0f } } },
        { "Limit Last", { { "c1in", 1.0f }, { "c1model", 2.0f }, { "c2in", 1.0f }, { "c2model", 0.0f },
                          { "c3in", 1.0f }, { "c3model", 3.0f }, { "c3vcathresh", -8.0f }, { "c3vcaratio", 100.0f },
                          { "c3vcaattack", 1.0f }, { "c3vcaknee", 0.0f } } },
        { "Broadcast Chain", { { "c1in", 1.0f }, { "c1model", 0.0f }, { "c1optomode", 1.0f },
                               { "c2in", 1.0f }, { "c2model", 1.0f }, { "c2mumode", 1.0f }, { "c2mutimeconst", 5.0f },
                               { "c3in", 0.0f } } },
    };
    // Every preset with values sets all three slot switches, because a fresh instance has A and B
    // in and C out.
    return presets;
}

const juce::StringArray& chainPresetKeepList()
{
    // None of the presets above sets one of these. The slot order is not on the list: Limit Last
    // has its 100:1 stage in slot C, which runs last only in orders 0 and 2.
    static const juce::StringArray keep { "chassis", "cal", "power", "autogain", "draw", "unit" };
    return keep;
}
} // namespace jx::clamp
