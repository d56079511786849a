/*
 * Builds the complete parameter layout of the FET compressor and holds the texts of its choice
 * parameters. createFetParameterLayout() adds one parameter after another, and the order of those
 * calls is the order in the layout. Small local helpers turn linear ranges, choices and integers
 * into JUCE objects, while the float and bool parameters go through helpers shared with other
 * code. The first argument of each call is the string ID, which identifies the parameter apart
 * from its displayed name.
 */
#include "FetParameters.h"

namespace jx
{
namespace fetChoices
{
// A choice parameter's value is an index into its list, so moving or inserting an entry changes
// what a stored index selects: here 1 is Crush 760.
juce::StringArray models()        { return { "FET 76", "Crush 760", "Germanium", "Precision" }; }
juce::StringArray revisions()     { return { "Black (LN)", "Blue" }; }
juce::StringArray stages()        { return { "Class A", "Push-Pull", "Triode" }; }
juce::StringArray gateModes()     { return { "Expander 1:2", "Gate 1:20" }; }
juce::StringArray autogainModes() { return { "Off", "Drive Comp", "Match Bypass" }; }
} // namespace fetChoices

namespace
{
// With the default step of 0 the range is continuous. Otherwise values snap to steps counted from
// start, so 0.5 from -80 gives -80, -79.5, -79 and so on.
juce::NormalisableRange<float> linear (float start, float end, float step = 0.0f)
{
    return { start, end, step };
}

// defaultIndex counts from 0 and must lie within choices. The 1 beside the ID is JUCE's version
// hint for the parameter.
std::unique_ptr<juce::AudioParameterChoice> makeChoice (const juce::String& id, const juce::String& name,
                                                        const juce::StringArray& choices, int defaultIndex)
{
    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, choices, defaultIndex);
}

// Both limits can be reached, so 1 to 6 gives six settings.
std::unique_ptr<juce::AudioParameterInt> makeInt (const juce::String& id, const juce::String& name,
                                                  int minimum, int maximum, int defaultValue)
{
    return std::make_unique<juce::AudioParameterInt> (juce::ParameterID { id, 1 }, name, minimum, maximum, defaultValue);
}
} // namespace

ParameterLayout createFetParameterLayout()
{
    ParameterLayout layout;

    layout.add (makeFloatParameter ("input", "Input", linear (-24.0f, 24.0f, 0.1f), 0.0f));
    layout.add (makeFloatParameter ("output", "Output", linear (-24.0f, 24.0f, 0.1f), 0.0f));
    layout.add (makeChoice ("model", "Model", fetChoices::models(), 0));
    layout.add (makeChoice ("rev", "Revision", fetChoices::revisions(), 0));
    layout.add (makeChoice ("stage", "Output Stage", fetChoices::stages(), 0));
    // The four ratio switches are separate booleans, so the layout itself lets several of them, or
    // none, be on at once.
    layout.add (makeBoolParameter ("r4", "Ratio 4", true));
    layout.add (makeBoolParameter ("r8", "Ratio 8", false));
    layout.add (makeBoolParameter ("r12", "Ratio 12", false));
    layout.add (makeBoolParameter ("r20", "Ratio 20", false));
    layout.add (makeFloatParameter ("ratio", "Ratio", centredRange (1.0f, 20.0f, 0.1f, 5.0f), 4.0f));
    layout.add (makeFloatParameter ("thresh", "Threshold", linear (-60.0f, 0.0f, 0.1f), -24.0f));
    layout.add (makeFloatParameter ("attack", "Attack", centredRange (0.02f, 30.0f, 0.0f, 1.0f), 0.2f));
    layout.add (makeBoolParameter ("atkoff", "Attack Off", false));
    layout.add (makeFloatParameter ("release", "Release", centredRange (25.0f, 3200.0f, 0.0f, 300.0f), 300.0f));
    layout.add (makeBoolParameter ("autorel", "Auto Release", false));
    layout.add (makeFloatParameter ("bias", "Bias", linear (-1.0f, 1.0f, 0.01f), 0.0f));
    layout.add (makeInt ("knee", "Comp Curve", 1, 6, 3));
    layout.add (makeBoolParameter ("dirty", "Dirty Comp", false));
    layout.add (makeBoolParameter ("limiter", "Peak Limiter", false));
    layout.add (makeBoolParameter ("gateon", "Gate On", false));
    layout.add (makeChoice ("gatemode", "Gate Mode", fetChoices::gateModes(), 0));
    layout.add (makeFloatParameter ("gatethresh", "Gate Threshold", linear (-80.0f, -20.0f, 0.5f), -50.0f));
    layout.add (makeFloatParameter ("gaterel", "Gate Release", centredRange (25.0f, 5000.0f, 0.0f, 500.0f), 25.0f));
    layout.add (makeFloatParameter ("schpf", "SC High-Pass", linear (0.0f, 300.0f, 1.0f), 0.0f));
    layout.add (makeBoolParameter ("scemph", "SC Emphasis", false));
    layout.add (makeBoolParameter ("sclisten", "SC Listen", false));
    layout.add (makeFloatParameter ("link", "Stereo Link", linear (0.0f, 100.0f, 1.0f), 100.0f));
    layout.add (makeBoolParameter ("delta", "Delta Monitor", false));
    layout.add (makeFloatParameter ("mix", "Mix", linear (0.0f, 100.0f, 0.1f), 100.0f));
    layout.add (makeFloatParameter ("drive", "Drive", centredRange (0.5f, 2.0f, 0.0f, 1.0f), 1.0f));
    layout.add (makeBoolParameter ("coloron", "Color", true));
    layout.add (makeFloatParameter ("cal", "Drive Cal", centredRange (1.0f, 3.0f, 0.0f, 1.732f), 1.0f));
    layout.add (makeChoice ("autogain", "Autogain", fetChoices::autogainModes(), 0));
    // Comes last, so that the shared parameters follow the 33 above in the layout.
    addUnitParameters (layout);

    return layout;
}
} // namespace jx
