#pragma once

#include "KivResponseCurve.h"
#include "shell/editor/BankedRelays.h"
#include "shell/editor/PluginEditor.h"

namespace jx::kiv
{
class JxKivAudioProcessor;

/**
    The program EQ's editor: the faceplate page, with one set of EQ controls that edits bank A
    or bank B (re-pointed here, never in the page), the bank natives for the compare slots, the
    `meters` event and the `response` curve at 30 Hz, and the nine factory presets.
*/
class JxKivAudioProcessorEditor : public PluginEditor
{
public:
    explicit JxKivAudioProcessorEditor (JxKivAudioProcessor& owner);
    ~JxKivAudioProcessorEditor() override;

    /** The nine factory presets, shared by every editor instance. */
    static const PresetTable& factoryPresets();

    /** The page's served files. */
    static std::optional<juce::WebBrowserComponent::Resource> getResource (const juce::String& path);

    BankedRelays& banks() noexcept { return *bankRelays; }

    /** Sends the response curve when its inputs changed (always when forced); true when sent. */
    bool pushResponse (bool force);

    /** The `meters` payload: {in, out, filt, iron}. */
    [[nodiscard]] juce::var makeMeters() const;

    /** The last response sent (for tests: the page sees the same array). */
    const juce::Array<juce::var>& lastResponse() const noexcept { return response; }

private:
    static EditorDescription describe (JxKivAudioProcessorEditor& self);
    void timerCallback() override;

    JxKivAudioProcessor& kiv;
    std::unique_ptr<BankedRelays> bankRelays;
    KivResponseCurve curve;
    juce::Array<juce::var> response;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JxKivAudioProcessorEditor)
};
} // namespace jx::kiv
