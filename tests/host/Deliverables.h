#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace jx::host::test
{
/** How a host sees a parameter's values: a float that steps by whole numbers counts as an
    integer (CLAP hosts are told it is stepped; VST3 hosts get whole numbers back from it). */
enum class ParameterKind { boolean, integer, continuous, choice };

/** What the host must see of one parameter, in the parameter's own units; a choice's values are
    its indices (0 to labels - 1), its labels the texts the host shows for them. */
struct ParameterSpec
{
    juce::String id;
    juce::String name;
    ParameterKind kind;
    double minimum, maximum, defaultValue;
    juce::StringArray choices {};
};

/** A normalised position and the plain value it must read as (e.g. a knob's centre). */
struct ValueProbe
{
    juce::String id;
    float normalised;
    double plain;
};

/** One automation point and the level the output must settle at afterwards. */
struct AutomationStep
{
    juce::String id;
    juce::String value;
    double expectedDb;
    bool relativeToInput;   // else relative to the level after the first step
};

/** What a host must see of a deliverable's editor. */
struct EditorSpec
{
    bool hasWebEditor;              // a page in the web view (a helper process draws it), else framework widgets
    int minWidth, maxWidth;         // sizes the editor may open at
    int minHeight, maxHeight;
};

/** One registered plug-in in one of its formats, as tests/<name>/conformance.json describes it. */
struct Deliverable
{
    std::string label;              // test-name suffix: "fet_vst3"
    juce::String format;            // "VST3" or "CLAP"
    juce::String path;              // bundle or the library inside it
    juce::String name;
    int latencySamples;
    int impulsePeakTolerance;       // samples between the reported latency and the impulse peak
    double blockSizeTolerance;      // largest output difference between block sizes, relative to the peak
    std::vector<ParameterSpec> parameters;
    std::vector<ValueProbe> probes;
    std::vector<AutomationStep> automation;
    juce::String trimParameter;     // a dB trim that moves the whole output (empty: none)
    EditorSpec editor;
    bool passesAudioThrough = false;    // leaves every sample as it came in, whatever its settings
    double tailSeconds = 0.0;           // how long it keeps sounding after its input stops
    double fadeInSeconds = 0.0;         // how long a new instance fades its output in
    juce::File dataFolder;              // tests/<name>: the golden table, a state of an earlier build
};

inline constexpr const char* expectedVendor = "Gravelhorn Labs";
inline constexpr const char* expectedVersion = "0.6.0";

/** One row per registered plug-in and format it is built in, in registration order. */
const std::vector<Deliverable>& deliverables();
} // namespace jx::host::test
