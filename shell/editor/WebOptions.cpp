#include "WebOptions.h"

#include "PageBridge.h"
#include "UserFolders.h"

namespace jx
{
juce::WebBrowserComponent::Options makeBaseWebOptions (const juce::String& folderWord,
                                                       WebResourceTable page,
                                                       bool createThemesFolder)
{
    getPluginFolder (folderWord).createDirectory();

    if (createThemesFolder)
        getThemesFolder (folderWord).createDirectory();

    using Options = juce::WebBrowserComponent::Options;

    return Options {}
        .withBackend (Options::Backend::webview2)
        .withWinWebView2Options (Options::WinWebView2 {}
                                     .withUserDataFolder (getBrowserProfileFolder (folderWord))
                                     .withStatusBarDisabled())
        .withNativeIntegrationEnabled()
        .withKeepPageLoadedWhenBrowserIsHidden()
        .withResourceProvider ([page] (const juce::String& path) { return findResource (page, path); });
}

juce::WebBrowserComponent::Options withSharedNatives (juce::WebBrowserComponent::Options options,
                                                      const EditorContext& context)
{
    for (auto& [name, function] : makeSharedNatives (context))
        options = withPageNative (std::move (options), name, std::move (function));

    return options;
}
} // namespace jx
