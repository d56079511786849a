/*
 * Supplies a processor with no audio behaviour of its own, whose job is to hold seven parameters
 * with known ranges and defaults. The constructor builds each one, hands it to the base class and
 * keeps a typed pointer, so a test can reach a parameter without looking it up. The other
 * overrides do the minimum the abstract base class demands.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace jx::test
{
/** A bare processor that owns parameters of every kind the plug-ins use. */
class ParameterOwner : public juce::AudioProcessor
{
public:
    ParameterOwner()
    {
        addParameter (gain = new juce::AudioParameterFloat ({ "gain", 1 }, "Gain", { -24.0f, 24.0f }, 0.0f));
        // The fourth range value is the skew. A normalised 0.5 becomes the proportion
        // 0.5^(1/0.6309), about 0.333, so the value is 0.5 + 1.5 * 0.333 = 1.0, the default.
        addParameter (draw = new juce::AudioParameterFloat ({ "draw", 1 }, "Draw", { 0.5f, 2.0f, 0.0f, 0.6309f }, 1.0f));
        addParameter (unit = new juce::AudioParameterInt ({ "unit", 1 }, "Unit", 1, 8, 1));
        addParameter (power = new juce::AudioParameterBool ({ "power", 1 }, "Power", true));
        addParameter (model = new juce::AudioParameterChoice ({ "model", 1 }, "Model", { "FET 76", "Crush 760", "Germanium" }, 0));
        addParameter (mains = new juce::AudioParameterChoice ({ "mains", 1 }, "Mains", { "60 Hz", "50 Hz" }, 0));
        addParameter (corner = new juce::AudioParameterChoice ({ "corner", 1 }, "Corner", { "Off", "60 Hz", "100 Hz" }, 0));
    }

    const juce::String getName() const override { return "owner"; }
    void prepareToPlay (double, int) override {}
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

    // addParameter gave ownership to the base class, so these only observe: never delete them or
    // use them after the processor is gone.
    juce::AudioParameterFloat* gain;
    juce::AudioParameterFloat* draw;
    juce::AudioParameterInt* unit;
    juce::AudioParameterBool* power;
    juce::AudioParameterChoice* model;
    juce::AudioParameterChoice* mains;
    juce::AudioParameterChoice* corner;
};
} // namespace jx::test
