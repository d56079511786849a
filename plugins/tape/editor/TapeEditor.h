#pragma once

#include "TapeTransferProbe.h"
#include "shell/editor/PluginEditor.h"

namespace jx::tape
{
class TapeProcessor;

/**
    The tape machine's editor: the faceplate page with the shared natives, `meters` thirty times a
    second, and `transfer` from the probe thread whenever the curve's settings moved or the page
    says it is ready (`uiReady`).
*/
class TapeEditor : public PluginEditor
{
public:
    explicit TapeEditor (TapeProcessor& owner);
    ~TapeEditor() override;

    /** The nine factory presets, shared by every editor instance. */
    static const PresetTable& factoryPresets();

    /** The seven meters of the processor as the page receives them. */
    static juce::var makeMeterFrame (const TapeProcessor& processor);

    /** The transfer curve's settings as the processor's raw parameter values give them. */
    static TapeEngineSnapshot readSnapshot (const TapeProcessor& processor);

    /** Asks the probe for a curve when its settings moved, or always when forced. */
    void requestProbe (bool force);

    /** The last curve the probe delivered (message thread). */
    const std::vector<float>& lastTransfer() const noexcept { return transfer; }
    const TapeTransferProbe& getProbe() const noexcept { return *probe; }

private:
    void timerCallback() override;
    void receiveTransfer (std::vector<float> curve);

    TapeProcessor& tape;
    std::array<float, 11> lastSeen;
    std::vector<float> transfer;
    std::unique_ptr<TapeTransferProbe> probe;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TapeEditor)
};
} // namespace jx::tape
