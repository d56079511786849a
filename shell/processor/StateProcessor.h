#pragma once

#include "ParameterHelpers.h"
#include "StateLoading.h"

namespace jx
{
/** Where the host's timeline stands for one block. */
struct BlockTiming
{
    int64_t position = -1;   // samples; -1 when unknown
    bool playing = false;
};

/**
    What every processor of the family shares: one "Input" and one "Output" bus (stereo by
    default, mono or stereo, the same on both), the parameter tree "PARAMS" and its XML state
    block, and the trivial overrides.
*/
class StateProcessor : public juce::AudioProcessor,
                       public StateLoading
{
public:
    StateProcessor (const juce::String& pluginName, ParameterLayout layout);

    const juce::String getName() const override { return name; }

    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** A block that is not a plain, bounded framework XML state block, whose root is not
        "PARAMS", that names another plug-in, or that names none and holds a parameter this
        plug-in does not have (another plug-in's block from before blocks carried the name), is
        refused: nothing changes and the result is false. */
    bool loadStateBlock (const void* data, int sizeInBytes) override;

    /** The tree property that names the plug-in a state block belongs to (its getName). */
    static inline const juce::Identifier pluginNameProperty { "pluginName" };

    /** The tree property that records the layout version of the plug-in's state. */
    static inline const juce::Identifier schemaVersionProperty { "stateSchemaVersion" };

    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool hasEditor() const override { return true; }

    /** A plain editor; the deliverables create the processor with its own editor instead
        (PluginWithEditor), which keeps the processor's code free of the editor's. */
    juce::AudioProcessorEditor* createEditor() override { return new juce::GenericAudioProcessorEditor (*this); }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    juce::AudioProcessorValueTreeState& getParameterTree() noexcept { return parameters; }

    /** Plain (unnormalised) value of a parameter; the audio thread reads through these. */
    std::atomic<float>* rawParameter (const juce::String& id) const { return parameters.getRawParameterValue (id); }

protected:
    /** The host's play head for this block: playing only when a position is known. */
    BlockTiming readPlayHead() const;

    /** Stamps the state with its layout version. With restampOnRestore every restored block is
        stamped again as it replaces the tree (under the callback lock), whatever it carried;
        otherwise a restored tree keeps what its block held. */
    void setSchemaVersion (int version, bool restampOnRestore);

    /** Hook for processors that add properties to the state block (called after a restore). */
    virtual void stateRestored() {}

    /** Hook for completing a state block saved by an older version before it replaces the tree
        (e.g. a parameter it did not have yet). */
    virtual void completeRestoredState (juce::ValueTree& /*tree*/) {}

    juce::AudioProcessorValueTreeState parameters;

private:
    /** Whether a restored tree is this plug-in's (see loadStateBlock). */
    bool belongsHere (const juce::ValueTree& tree) const;

    const juce::String name;
    std::optional<int> restampedSchemaVersion;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StateProcessor)
};
} // namespace jx
