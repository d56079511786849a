#pragma once

#include "OptoTransferProbe.h"
#include "shell/editor/PluginEditor.h"

namespace jx::opto
{
class OptolithAudioProcessor;

/**
    The optical compressor's editor: the faceplate page with the shared natives, `meters` thirty
    times a second, and `transfer` whenever the curve's settings changed or the page says it is
    ready (`uiReady`).
*/
class OptolithAudioProcessorEditor : public PluginEditor
{
public:
    explicit OptolithAudioProcessorEditor (OptolithAudioProcessor& owner);
    ~OptolithAudioProcessorEditor() override;

    /** The twelve factory presets, shared by every editor instance. */
    static const PresetTable& factoryPresets();

    /** The seven meters of the processor as the page receives them. */
    static juce::var makeMeterFrame (const OptolithAudioProcessor& processor);

    /** Measures and sends the curve when its settings changed, or always when forced. */
    void transferProbe (bool force);

private:
    void timerCallback() override;

    OptolithAudioProcessor& opto;
    OptoTransferProbe probe;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OptolithAudioProcessorEditor)
};
} // namespace jx::opto
