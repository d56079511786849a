#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace jx::test
{
/** What a plug-in's parameter must be, in its own units (a choice's values are its indices). */
struct GoldenParameter
{
    enum class Kind { floating, boolean, integer, choice };

    juce::String id, name;
    Kind kind = Kind::floating;
    double start = 0.0, end = 1.0, interval = 0.0;
    std::optional<double> centre;       // the value at mid-travel of a skewed float
    double defaultValue = 0.0;
    juce::StringArray choices;
};

/** One automation point and the level the output must settle at afterwards. */
struct GoldenAutomationStep
{
    juce::String id, value;
    double expectedDb = 0.0;
    bool relativeToInput = false;       // else relative to the level after the first step
};

/**
    What the suites expect of one plug-in: tests/<name>/conformance.json. Keys:
      "parameters"      [{id, name, kind: float|bool|int|choice, start, end, interval, centre,
                          default, choices}] in host order; a unit parameter stands as
                          {unitParameter: id} where the plug-in's table lists it
      "unitParameters"  true: a unit, which lists all five (power, unit, pair, draw, chassis)
      "host"            {latencySamples, impulsePeakTolerance, blockSizeTolerance, trim,
                          automation: [{id, value, db, relativeToInput}], passesAudioThrough,
                          tailSeconds (optional, 0 when left out), fadeInSeconds (optional:
                          how long a new instance fades its output in; the impulse checks
                          play that much silence first)};
                          automation holds the plug-in's own steps, which the host suite plays
                          before the trim and power steps it makes for every unit with a trim
      "editor"          {web, width: [min, max], height: [min, max]}: sizes it may open at;
                          smallest: [w, h], the smallest size a host may resize it to (the
                          page tests lay the faceplate out there too)
      "frame"           {quiet: {id: value}}: settings under which the engines leave a quiet
                          signal as it is, apart from their latency (units only);
                          {audible: {id: value}}: optional, for a unit that is transparent at its
                          defaults: settings under which it audibly changes a tone;
                          resumesWhereItStopped (optional): the engines stand still while the
                          unit is off and go on from there when it is switched on again;
                          inputMeterRestsWhileOff (optional): a switched-off unit's input
                          meter reads the floor (-70 dB) while its output meter reads the
                          passing signal
      "page"            {unbound: [id]}: optional; parameters no control of the page binds
                          (read by the page tests in tests/web, not by this loader)
*/
struct ConformanceSpec
{
    std::vector<GoldenParameter> parameters;
    bool isUnit = false;

    int latencySamples = 0;
    int impulsePeakTolerance = 0;
    double blockSizeTolerance = 0.0;
    juce::String trimParameter;
    std::vector<GoldenAutomationStep> automation;
    bool passesAudioThrough = false;
    double tailSeconds = 0.0;
    double fadeInSeconds = 0.0;

    bool hasWebEditor = true;
    int minWidth = 0, maxWidth = 0, minHeight = 0, maxHeight = 0;

    std::vector<std::pair<juce::String, float>> quietSettings;
    std::vector<std::pair<juce::String, float>> audibleSettings;
    bool resumesWhereItStopped = false;
    bool inputMeterRestsWhileOff = false;

    const GoldenParameter* find (const juce::String& id) const;
};

/** The expectations in `file`; a file that is missing or malformed fails the calling test and
    gives an empty spec. */
ConformanceSpec loadConformanceSpec (const juce::File& file);

/** The five parameters every unit plug-in declares. */
const std::vector<GoldenParameter>& goldenUnitParameters();
} // namespace jx::test
