// webembed: turns a faceplate page into the files its editor serves.
//
//   webembed --page <index.html> [--bundle <tag.bundle>] [--juce-scripts <folder>]
//            [--out-dir <folder>] [--cpp <file.cpp> --function <namespace::name>] [--depfile <file>]
//
// A page loads one script, <script src="./<tag>.js"></script>, joined from the sources its
// <tag>.bundle lists (--bundle, else the one beside the page): served as "/<tag>.js", or written
// into the page when the element carries data-jx-inline. Every served text is made ASCII-only
// without changing its meaning (the Linux web view gets no usable charset with the bytes).
// --out-dir writes the served files as they are served (for a look in a plain browser and for
// the page tests); --cpp writes them as embedded byte arrays.
#include "PageFiles.h"

#include <iostream>
#include <map>

using namespace jx::webembed;

namespace
{
int usage (const std::string& problem)
{
    std::cerr << "webembed: " << problem << "\n"
              << "usage: webembed --page <index.html> [--bundle <tag.bundle>] [--juce-scripts <folder>]\n"
                 "                [--out-dir <folder>] [--cpp <file.cpp> --function <namespace::name>]"
                 " [--depfile <file>]\n";
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    static const std::map<std::string, std::string> known { { "--page", "" }, { "--bundle", "" },
                                                            { "--juce-scripts", "" }, { "--out-dir", "" },
                                                            { "--cpp", "" }, { "--function", "" },
                                                            { "--depfile", "" } };
    std::map<std::string, std::string> options;

    for (int i = 1; i < argc; i += 2)
    {
        const std::string name = argv[i];

        if (known.count (name) == 0)
            return usage ("unknown option " + name);

        if (i + 1 >= argc)
            return usage (name + " needs a value");

        options[name] = argv[i + 1];
    }

    const auto given = [&] (const char* name) { return options.count (name) != 0; };

    if (! given ("--page"))
        return usage ("--page is required");

    if (given ("--cpp") != given ("--function"))
        return usage ("--cpp and --function go together");

    if (! given ("--cpp") && ! given ("--out-dir"))
        return usage ("nothing to write: give --out-dir or --cpp");

    if (given ("--depfile") && ! given ("--cpp"))
        return usage ("--depfile describes the --cpp output");

    try
    {
        PageSources sources { options["--page"], std::nullopt, std::nullopt };

        if (given ("--bundle"))
            sources.bundle = fs::path (options["--bundle"]);

        if (given ("--juce-scripts"))
            sources.juceScripts = fs::path (options["--juce-scripts"]);

        std::vector<fs::path> inputs;
        const auto files = buildServedFiles (sources, inputs);

        if (given ("--out-dir"))
            writeServedFiles (files, options["--out-dir"]);

        if (given ("--cpp"))
            writeFile (options["--cpp"], embeddedSource (files, options["--function"]));

        if (given ("--depfile"))
            writeIfDifferent (options["--depfile"], dependencyList (options["--cpp"], inputs));
    }
    catch (const std::exception& e)
    {
        std::cerr << "webembed: " << e.what() << "\n";
        return 1;
    }

    return 0;
}
