#include "WebOptions.h"

#include "PageBridge.h"
#include "UserFolders.h"

#if JUCE_LINUX
 #include <dlfcn.h>
#endif

namespace jx
{
namespace
{
/** The framework opens the web engine in the host's process for each plug-in module and closes
    it when that module's last instance goes, but the engine's own threads live on and would then
    run unmapped code: the host crashes seconds after the plug-in is removed. A reference that is
    never dropped keeps the engine loaded for the life of the process. Same names and order as
    the framework, so the same engine is kept (two of them cannot share one process). */
void keepWebEngineLoaded()
{
   #if JUCE_LINUX
    [[maybe_unused]] static const bool kept = []
    {
        for (auto* name : { "libwebkit2gtk-4.1.so", "libwebkit2gtk-4.0.so" })
            if (dlopen (name, RTLD_LAZY | RTLD_NODELETE) != nullptr)
                return true;

        return false;
    }();
   #endif
}
} // namespace

juce::WebBrowserComponent::Options makeBaseWebOptions (const juce::String& folderWord,
                                                       WebResourceTable page,
                                                       bool createThemesFolder)
{
    keepWebEngineLoaded();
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
