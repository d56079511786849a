#include "SharedNatives.h"

#include "ThemeFiles.h"
#include "UiSettings.h"
#include "UserFolders.h"
#include "platform/WindowRaise.h"

#ifndef JX_VERSION_STRING
 #define JX_VERSION_STRING "0.6.0"
#endif

namespace jx
{
namespace
{
const juce::Identifier abSlotsId { "abSlots" };

// The page's index may arrive as any JSON value; only a finite number in int range is an index.
int presetIndexFrom (const juce::var& value)
{
    if (! (value.isInt() || value.isInt64() || value.isDouble() || value.isBool() || value.isString()))
        return -1;

    const auto number = (double) value;

    if (! std::isfinite (number) || number <= -2147483648.0 || number >= 2147483648.0)
        return -1;

    return (int) number;
}
} // namespace

juce::String buildLine()
{
    const auto module = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    return juce::String (JX_VERSION_STRING) + juce::String::fromUTF8 (" \xc2\xb7 built ")
         + module.getLastModificationTime().formatted ("%Y-%m-%d %H:%M");
}

juce::var buildUiState (const juce::String& folderWord)
{
    juce::DynamicObject::Ptr state (new juce::DynamicObject());

    // Keys missing from the file stay out of the answer; to the page that reads as undefined.
    const auto settingsFile = readUiSettingsObject (getUiSettingsFile (folderWord));

    if (auto* settings = settingsFile.getDynamicObject())
        for (const auto* key : { "theme", "customCss" })
            if (settings->hasProperty (key))
                state->setProperty (key, settings->getProperty (key));

    juce::Array<juce::var> themes;

    for (const auto& theme : listThemeFiles (getThemesFolder (folderWord)))
    {
        juce::DynamicObject::Ptr entry (new juce::DynamicObject());
        entry->setProperty ("name", theme.name);
        entry->setProperty ("css", theme.css);
        themes.add (juce::var (entry.get()));
    }

    state->setProperty ("themes", themes);
    state->setProperty ("themesFolder", getThemesFolder (folderWord).getFullPathName());
    state->setProperty ("build", buildLine());
    return juce::var (state.get());
}

std::vector<NamedNative> makeSharedNatives (const EditorContext& context)
{
    using Args = const juce::Array<juce::var>&;
    using Completion = juce::WebBrowserComponent::NativeFunctionCompletion;
    const auto* c = &context;

    return {
        { "bringToFront", [c] (Args, Completion complete)
          {
              raiseHostWindow (c->editor);
              complete ({});
          } },
        { "applyPreset", [c] (Args args, Completion complete)
          {
              if (! args.isEmpty() && c->presets)
                  applyFactoryPreset (c->processor, c->tree, c->presets(), presetIndexFrom (args[0]), c->presetKeepList);

              complete ({});
          } },
        { "getUiState", [c] (Args, Completion complete)
          {
              complete (buildUiState (c->folderWord));
          } },
        { "saveUiSettings", [c] (Args args, Completion complete)
          {
              if (args.size() >= 2)
                  writeUiSettings (getUiSettingsFile (c->folderWord), { args[0], args[1] });

              complete ({});
          } },
        { "getAbSlots", [c] (Args, Completion complete)
          {
              complete (c->tree.state.getProperty (abSlotsId).toString());
          } },
        { "saveAbSlots", [c] (Args args, Completion complete)
          {
              if (! args.isEmpty())
                  c->tree.state.setProperty (abSlotsId, args[0].toString(), nullptr);

              complete ({});
          } },
    };
}

NamedNative makePresetNamesNative (const EditorContext& context)
{
    const auto* c = &context;

    return { "getPresetNames", [c] (const juce::Array<juce::var>&, juce::WebBrowserComponent::NativeFunctionCompletion complete)
             {
                 juce::Array<juce::var> names;

                 if (c->presets)
                     for (const auto& preset : c->presets())
                         names.add (preset.name);

                 complete (names);
             } };
}

NamedNative takeNative (std::vector<NamedNative>& natives, const juce::Identifier& name)
{
    const auto found = std::find_if (natives.begin(), natives.end(), [&name] (const NamedNative& n) { return n.first == name; });
    jassert (found != natives.end());

    if (found == natives.end())
        return { name, [] (const juce::Array<juce::var>&, juce::WebBrowserComponent::NativeFunctionCompletion complete) { complete ({}); } };

    return std::move (*found);
}
} // namespace jx
