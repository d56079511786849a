#pragma once

#include "KivResponseCurve.h"
#include "shell/editor/BankedEqEditor.h"

namespace jx::kiv
{
class JxKivAudioProcessor;

/**
    The program EQ's editor: the faceplate page, with one set of EQ controls that edits bank A
    or bank B (re-pointed here, never in the page), the bank natives for the compare slots, the
    `meters` event and the `response` curve at 30 Hz, and the nine factory presets.
*/
class JxKivAudioProcessorEditor : public BankedEqEditor
{
public:
    explicit JxKivAudioProcessorEditor (JxKivAudioProcessor& owner);
    ~JxKivAudioProcessorEditor() override;

    /** The nine factory presets, shared by every editor instance. */
    static const PresetTable& factoryPresets();

    /** The page's served files. */
    static std::optional<juce::WebBrowserComponent::Resource> getResource (const juce::String& path);

    bool pushResponse (bool force) override;

    /** The `meters` payload: {in, out, filt, iron}. */
    [[nodiscard]] juce::var makeMeters() const;

    /** The last response sent (for tests: the page sees the same array). */
    const juce::Array<juce::var>& lastResponse() const noexcept { return response; }

private:
    void timerCallback() override;

    JxKivAudioProcessor& kiv;
    KivResponseCurve curve;
    juce::Array<juce::var> response;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JxKivAudioProcessorEditor)
};
} // namespace jx::kiv
