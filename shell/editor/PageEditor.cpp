#include "PageEditor.h"
#include "WebHelperWatch.h"

namespace jx
{
// Links the helper watch into every module with a web editor; it acts when the module loads.
[[maybe_unused]] static const bool webHelperWatched = watchParentFromWebHelper();

void showPage (juce::AudioProcessorEditor& editor, juce::WebBrowserComponent& browser,
               const EditorGeometry& geometry)
{
    editor.addAndMakeVisible (browser);
    browser.goToURL (juce::WebBrowserComponent::getResourceProviderRoot());

    editor.setResizable (true, true);
    editor.setResizeLimits (geometry.minWidth, geometry.minHeight, geometry.maxWidth, geometry.maxHeight);
    editor.setSize (geometry.width, geometry.height);
}
} // namespace jx
