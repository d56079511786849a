#pragma once

#include <juce_core/juce_core.h>

namespace jx
{
/** The plug-in's per-user folder: application data / "Gravelhorn Labs" / folder word (e.g. "JXFet"). */
juce::File getPluginFolder (const juce::String& folderWord);

/** plug-in folder / "ui-settings.json" */
juce::File getUiSettingsFile (const juce::String& folderWord);

/** plug-in folder / "Themes": the user's "*.css" faceplate themes. */
juce::File getThemesFolder (const juce::String& folderWord);

/** plug-in folder / "WebView2": the browser profile where the back end keeps one. */
juce::File getBrowserProfileFolder (const juce::String& folderWord);

/** Tests point the application-data root at a scratch folder; an empty file restores the
    user's own. Nothing in a plug-in calls this. */
void setUserDataRootForTests (const juce::File& root);
} // namespace jx
