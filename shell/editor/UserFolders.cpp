/*
 * Composes the per-user paths from one root, so redirecting that root moves settings, themes and
 * browser profile together; nothing is created on disk here.
 */
#include "UserFolders.h"

namespace jx
{
namespace
{
juce::File& testRoot()
{
    // Constructed on first use, so a caller running during static initialisation still finds a
    // valid File.
    static juce::File root;
    return root;
}

juce::File userDataRoot()
{
    // An empty File means no override is set.
    if (testRoot() != juce::File())
        return testRoot();

    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}
} // namespace

juce::File getPluginFolder (const juce::String& folderWord)
{
    return userDataRoot().getChildFile ("Gravelhorn Labs").getChildFile (folderWord);
}

juce::File getUiSettingsFile (const juce::String& folderWord)
{
    return getPluginFolder (folderWord).getChildFile ("ui-settings.json");
}

juce::File getThemesFolder (const juce::String& folderWord)
{
    return getPluginFolder (folderWord).getChildFile ("Themes");
}

juce::File getBrowserProfileFolder (const juce::String& folderWord)
{
    return getPluginFolder (folderWord).getChildFile ("WebView2");
}

void setUserDataRootForTests (const juce::File& root)
{
    testRoot() = root;
}
} // namespace jx
