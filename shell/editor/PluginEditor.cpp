#include "PluginEditor.h"

#include "PageBridge.h"
#include "PageDescription.h"
#include "WebOptions.h"

namespace jx
{
namespace
{
const PresetTable& noPresets()
{
    static const PresetTable none;
    return none;
}
} // namespace

PluginEditor::PluginEditor (juce::AudioProcessor& owner, juce::AudioProcessorValueTreeState& tree,
                            EditorDescription editorDescription)
    : juce::AudioProcessorEditor (owner),
      description (std::move (editorDescription)),
      relays (tree),
      context { *this, owner, tree, description.folderWord,
                description.presets ? description.presets : std::function<const PresetTable&()> (noPresets),
                description.presetKeepList },
      browser (makeOptions (*this, description)),
      attachments (tree)
{
    attachments.attachAll (relays, description.selfAttachedRelays);
    showPage (*this, browser, description.geometry);
    startTimerHz (30);
}

PluginEditor::~PluginEditor()
{
    stopTimer();
}

juce::WebBrowserComponent::Options PluginEditor::makeOptions (PluginEditor& editor, const EditorDescription& description)
{
    auto options = editor.relays.addTo (makeBaseWebOptions (description.folderWord, description.page(), description.themes));

    // The page gets the plug-in's description written in: it restates no range, default or preset.
    const auto described = describeForPage (editor.context.tree, editor.context.presets(), editor.context.presetKeepList);
    options = options.withResourceProvider ([page = description.page(), described] (const juce::String& path) {
        auto resource = findResource (page, path);

        if (resource && (path == "/" || path == "/index.html"))
        {
            const auto* bytes = reinterpret_cast<const char*> (resource->data.data());
            const auto markup = withPageDescription (std::string (bytes, resource->data.size()), described);
            *resource = makeResource (markup.data(), markup.size(), resource->mimeType);
        }

        return resource;
    });

    if (! description.natives)
        options = withSharedNatives (std::move (options), editor.context);
    else
        for (auto& [name, function] : description.natives (editor))
            options = withPageNative (std::move (options), name, std::move (function));

    return description.moreOptions ? description.moreOptions (std::move (options), editor) : options;
}

void PluginEditor::resized()
{
    browser.setBounds (getLocalBounds());
}

void PluginEditor::emit (const juce::Identifier& eventId, const juce::var& payload)
{
    emitPageEvent (browser, eventId, payload);
}
} // namespace jx
