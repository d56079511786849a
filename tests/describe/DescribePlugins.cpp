// Writes <out-dir>/<name>.json for every registered plug-in (PluginDescription.h), so the page
// tests in node know each plug-in's parameters without a copy of them, and beside each plug-in's
// served page (<served>/described.html) the page as its editor serves it, with the description
// written in.
#include "PluginDescription.h"

#include "shell/editor/PageDescription.h"

#include <iostream>

namespace
{
// What the editor serves its page: the description without the test's own fields.
juce::var pagePart (const juce::var& description)
{
    auto* page = new juce::DynamicObject();

    for (const auto* key : { "parameters", "presets", "presetKeepList" })
        page->setProperty (key, description[key]);

    return page;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: jx_describe_plugins <out-dir>\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI framework;
    const juce::File out (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));

    if (! out.createDirectory())
    {
        std::cerr << "cannot create " << out.getFullPathName() << "\n";
        return 1;
    }

    // A plug-in that is no longer registered leaves no description behind.
    for (const auto& stale : out.findChildFiles (juce::File::findFiles, false, "*.json"))
        stale.deleteFile();

    for (const auto& plugin : jx::test::registeredPlugins())
    {
        const auto description = jx::test::describePlugin (plugin);

        if (! description.isObject())
        {
            std::cerr << plugin.name << ": its processor has no parameter tree to describe\n";
            return 1;
        }

        const auto file = out.getChildFile (juce::String (plugin.name) + ".json");
        const auto text = juce::JSON::toString (description, juce::JSON::FormatOptions {}.withSpacing (juce::JSON::Spacing::multiLine));

        if (! file.replaceWithText (text + "\n"))
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            return 1;
        }

        // The page as its editor serves it, beside the files it loads: the page tests serve it,
        // and it opens as a file in a plain browser (browser mode).
        const auto page = plugin.servedDir.getChildFile ("index.html");
        const auto described = plugin.servedDir.getChildFile (jx::describedPageName);

        const auto markup = page.existsAsFile()
                              ? jx::withPageDescription (page.loadFileAsString().toStdString(), pagePart (description))
                              : std::string();

        if (page.existsAsFile() && ! described.replaceWithData (markup.data(), markup.size()))
        {
            std::cerr << "cannot write " << described.getFullPathName() << "\n";
            return 1;
        }
    }

    return 0;
}
