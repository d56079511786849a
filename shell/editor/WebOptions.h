#pragma once

#include "SharedNatives.h"
#include "WebResources.h"

namespace jx
{
/**
    The browser options every editor starts from, in order: per-user folders created (failures
    ignored; `createThemesFolder` false for editors without themes), the WebView2 back end with
    its profile in the plug-in folder and no status bar (other back ends ignore these), native
    integration, the page kept loaded while hidden, and the resource provider over `page`.
    Editors then add their relays' options and their natives.
*/
juce::WebBrowserComponent::Options makeBaseWebOptions (const juce::String& folderWord,
                                                       WebResourceTable page,
                                                       bool createThemesFolder = true);

/** Adds the six shared natives of `context`, in their registration order, with their results
    made fit for the page bridge (withPageNative). */
juce::WebBrowserComponent::Options withSharedNatives (juce::WebBrowserComponent::Options options,
                                                      const EditorContext& context);
} // namespace jx
