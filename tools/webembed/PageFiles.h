#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace jx::webembed
{
namespace fs = std::filesystem;

/** One file an editor serves: exact request path, MIME type and the bytes (ASCII only). */
struct ServedFile
{
    std::string path;
    std::string mimeType;
    std::string bytes;
};

/** What one page is made of. A page loads at most one script from its editor, `./<tag>.js`,
    made from the list `<tag>.bundle`: served as "/<tag>.js", or written into the page when its
    script element carries data-jx-inline (a single-document page). */
struct PageSources
{
    fs::path page;                         // served as "/index.html"
    std::optional<fs::path> bundle;        // "<tag>.bundle"; without one, the page's folder holds it
    std::optional<fs::path> juceScripts;   // folder of the framework's index.js and check_native_interop.js
};

/** The sources a "*.bundle" list names, in order: one path per line relative to the list; blank
    lines and lines starting with '#' are skipped. Throws when the list or a source is missing. */
std::vector<fs::path> bundleSources (const fs::path& list);

/** The served files of a page, every one escaped to ASCII; the page's script is its bundle's
    sources joined with one "\n" between two of them. `inputs` receives every file read. Throws
    std::runtime_error naming the file for a missing or unreadable file, text that is not UTF-8,
    a page that loads anything but its bundle's script, or a script it cannot write in. */
std::vector<ServedFile> buildServedFiles (const PageSources& sources, std::vector<fs::path>& inputs);

/** Writes each file under `folder` at its request path ("/juce/index.js" -> folder/juce/index.js)
    and removes any other file there, so the folder holds exactly what is served. */
void writeServedFiles (const std::vector<ServedFile>& files, const fs::path& folder);

/** C++ source defining `jx::WebResourceTable <function>()` over the files as byte arrays. */
std::string embeddedSource (const std::vector<ServedFile>& files, const std::string& qualifiedFunction);

/** Make-style dependency list: `target` depends on every input. */
std::string dependencyList (const fs::path& target, const std::vector<fs::path>& inputs);

/** Replaces `file` with `text` (through a temporary file and a rename). */
void writeFile (const fs::path& file, const std::string& text);

/** Like writeFile, but leaves a file that already holds exactly that text alone. */
void writeIfDifferent (const fs::path& file, const std::string& text);
} // namespace jx::webembed
