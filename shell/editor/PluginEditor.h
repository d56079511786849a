#pragma once

#include "PageEditor.h"
#include "ParameterRelays.h"
#include "RelayAttachments.h"
#include "SharedNatives.h"
#include "WebResources.h"

namespace jx
{
class PluginEditor;

/** What an editor tells the shell about itself. */
struct EditorDescription
{
    juce::String folderWord;                          // its per-user folder, e.g. "JXFet"
    WebResourceTable (*page)() = nullptr;             // the served files
    EditorGeometry geometry;
    std::function<const PresetTable&()> presets {};   // empty: the editor has no presets
    juce::StringArray presetKeepList = defaultPresetKeepList();
    bool themes = true;                               // creates the Themes folder

    /** The page's natives. Empty: the six shared natives. Runs while the editor is being built:
        it may keep references to the editor, but must not call it yet. */
    std::function<std::vector<NamedNative> (PluginEditor&)> natives {};

    /** Anything else the page's browser needs, such as an event listener ("uiReady"); same rule. */
    std::function<juce::WebBrowserComponent::Options (juce::WebBrowserComponent::Options, PluginEditor&)> moreOptions {};

    /** Relays the editor attaches itself (e.g. re-pointed between two banks); the shell leaves
        them unattached. */
    juce::StringArray selfAttachedRelays {};
};

/**
    The editor of every plug-in: its page in a web view, one relay per parameter (made from the
    processor's tree and attached to it), the natives, and a 30 Hz timer for the events the page
    shows. Events reach the page ASCII-safe (emitPageEvent).
*/
class PluginEditor : public juce::AudioProcessorEditor, protected juce::Timer
{
public:
    PluginEditor (juce::AudioProcessor& owner, juce::AudioProcessorValueTreeState& tree,
                  EditorDescription description);
    ~PluginEditor() override;

    void resized() override;

    juce::WebBrowserComponent& getBrowser() noexcept { return browser; }
    const ParameterRelays& getRelays() const noexcept { return relays; }
    const EditorContext& getContext() const noexcept { return context; }

    /** The options the browser was built with (for tests of the natives). */
    static juce::WebBrowserComponent::Options makeOptions (PluginEditor& editor, const EditorDescription& description);

protected:
    /** Sends an event to the page (message thread). */
    void emit (const juce::Identifier& eventId, const juce::var& payload);

    /** Pushes the editor's events, thirty times a second. */
    void timerCallback() override {}

private:
    const EditorDescription description;
    ParameterRelays relays;
    EditorContext context;
    juce::WebBrowserComponent browser;
    RelayAttachments attachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditor)
};

/** What the deliverable creates: the processor, whose editor is `Editor`. */
template <typename Processor, typename Editor>
class PluginWithEditor final : public Processor
{
public:
    using Processor::Processor;

    juce::AudioProcessorEditor* createEditor() override { return new Editor (*this); }
};
} // namespace jx
