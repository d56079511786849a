#pragma once

#include "plugins/vz/dsp/VersatileEqResponse.h"
#include "shell/editor/BankedEqEditor.h"

namespace jx::vz
{
class JxVzAudioProcessor;

/**
    The versatile EQ's editor: the faceplate page, one set of EQ controls that edits bank A or
    bank B (re-pointed here, never in the page), the bank natives, the `meters` event and the
    `response` curve at 30 Hz, and the eight factory presets.
*/
class VersatileEqEditor : public BankedEqEditor
{
public:
    explicit VersatileEqEditor (JxVzAudioProcessor& owner);
    ~VersatileEqEditor() override;

    /** The eight factory presets, shared by every editor instance. */
    static const PresetTable& factoryPresets();

    static std::optional<juce::WebBrowserComponent::Resource> getResource (const juce::String& path);

    bool pushResponse (bool force) override;

    /** The `meters` payload: {in, out, color, rail, dyn}. */
    [[nodiscard]] juce::var makeMeters() const;

    /** The last `response` payload sent (for tests: the page sees the same object). */
    const juce::var& lastResponse() const noexcept { return response; }

    /** The 35 response inputs in their order (for tests). */
    static constexpr int responseInputCount = 35;

private:
    void timerCallback() override;
    [[nodiscard]] juce::var makeResponse (bool enabled, int rawModel) const;

    JxVzAudioProcessor& vz;
    VersatileEqEngine responseEngine;
    ResponseCurve curve;
    std::array<float, responseInputCount> snapshot {};
    double responseRate = 0.0;
    bool hasSnapshot = false;
    juce::var response;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VersatileEqEditor)
};
} // namespace jx::vz
