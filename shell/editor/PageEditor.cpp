#include "PageEditor.h"

namespace jx
{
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
