/*
 * Supplies the probe and hash tests with a silent processor whose parameters can be set like a
 * host's. The parameter IDs are chosen so that prefixes and exact names separate those that shape
 * the EQ curve, those that shape the compressor curve, those shared by both, and those that matter
 * to neither. A test calls set or prepareToPlay, and a probe picks the change up from its own
 * thread through readControls and hostRate, which is why these go through atomics. The audio
 * callbacks do nothing.
 */
#pragma once

#include "plugins/strip/dsp/CompSlot.h"
#include "plugins/strip/dsp/EqSlotControls.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace jx::strip::test
{
/** A processor with a few parameters of each of the strip's curves, and some of neither. */
class ProbeTestProcessor : public juce::AudioProcessor
{
public:
    // The layout function is static because it runs while the parameters member is still being
    // built. No undo manager is attached.
    ProbeTestProcessor() : parameters (*this, nullptr, "PARAMS", layout()) {}

    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        using Float = juce::AudioParameterFloat;
        using Bool = juce::AudioParameterBool;
        using Int = juce::AudioParameterInt;
        using Choice = juce::AudioParameterChoice;
        // The tests lean on these ranges and defaults: they return fetthresh to its default of
        // -24, and compare input and output because their ranges are equal. Changing a number here
        // can empty such a test of meaning.
        juce::AudioProcessorValueTreeState::ParameterLayout l;
        l.add (std::make_unique<Float> (juce::ParameterID { "input", 1 }, "Input", -24.0f, 24.0f, 0.0f));
        l.add (std::make_unique<Choice> (juce::ParameterID { "eqmodel", 1 }, "EQ Model", juce::StringArray { "VZ", "Kiv" }, 0));
        l.add (std::make_unique<Bool> (juce::ParameterID { "eqin", 1 }, "EQ In", true));
        l.add (std::make_unique<Float> (juce::ParameterID { "vzb1gain", 1 }, "Band 1 Gain", -18.0f, 18.0f, 0.0f));
        l.add (std::make_unique<Float> (juce::ParameterID { "tilt", 1 }, "Tilt", -6.0f, 6.0f, 0.0f));
        // The index is the engine number given to CompSlotControls::model, so the default 2 is FET
        // and a test that sets 3 selects VCA.
        l.add (std::make_unique<Choice> (juce::ParameterID { "compmodel", 1 }, "Comp Model",
                                         juce::StringArray { "Opto", "Mu", "FET", "VCA" }, 2));
        l.add (std::make_unique<Bool> (juce::ParameterID { "compin", 1 }, "Comp In", true));
        l.add (std::make_unique<Float> (juce::ParameterID { "fetthresh", 1 }, "FET Threshold", -60.0f, 0.0f, -24.0f));
        l.add (std::make_unique<Float> (juce::ParameterID { "gatethresh", 1 }, "Gate Threshold", -80.0f, 0.0f, -80.0f));
        l.add (std::make_unique<Float> (juce::ParameterID { "cal", 1 }, "Cal", 1.0f, 3.0f, 1.0f));
        l.add (std::make_unique<Int> (juce::ParameterID { "unit", 1 }, "Unit", 1, 8, 1));
        l.add (std::make_unique<Float> (juce::ParameterID { "pair", 1 }, "Pair", 0.0f, 1.0f, 0.0f));
        l.add (std::make_unique<Float> (juce::ParameterID { "output", 1 }, "Output", -24.0f, 24.0f, 0.0f));
        return l;
    }

    /** The live parameters into both slots' records, as the strip's own readControls does. */
    void readControls (EqSlotControls& eq, CompSlotControls& comp) const
    {
        // Raw values are plain, not normalised: a choice holds its index and a switch 0 or 1, all
        // as floats, hence the rounding and the 0.5 threshold below. An ID missing from the layout
        // would give a null pointer, so each one read here must be declared there.
        const auto value = [this] (const char* id) { return parameters.getRawParameterValue (id)->load(); };
        eq.eqmodel = (int) std::lround (value ("eqmodel"));
        eq.eqin = value ("eqin") > 0.5f;
        eq.bands[0].gain = value ("vzb1gain");
        comp.model = (int) std::lround (value ("compmodel"));
        comp.in = value ("compin") > 0.5f;
        comp.fetthresh = value ("fetthresh");
        // The cal, unit and pair values go into both records, which is why moving one of them has
        // to outdate both curves. Tilt is in neither record, so a probe must get it from the
        // parameters directly.
        eq.cal = comp.cal = value ("cal");
        eq.unit = comp.unit = (int) std::lround (value ("unit"));
        eq.pair = comp.pair = value ("pair");
        eq.rail = comp.rail = 1.0f;
        ++reads;
    }

    /** Sets a parameter as a host would (plain value). */
    void set (const char* id, float plainValue)
    {
        auto* parameter = parameters.getParameter (id);
        // The host-side call takes 0 to 1, so the plain value is converted first: -30 for
        // fetthresh, ranging from -60 to 0, becomes 0.5. The ID must exist, since the pointer is
        // used unchecked.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    const juce::String getName() const override { return "probe test"; }
    // Only records the rate. A probe given hostRate sees the new value when it next looks.
    void prepareToPlay (double sampleRate, int) override { hostRate.store (sampleRate); }
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState parameters;
    // Stays 0 until prepareToPlay or a test sets it, which stands for a host that has not given a
    // rate yet.
    std::atomic<double> hostRate { 0.0 };
    mutable std::atomic<int> reads { 0 };
};
} // namespace jx::strip::test
