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

/** What one page is made of. */
struct PageSources
{
    fs::path page;                      // served as "/index.html", its script includes written in
    std::optional<fs::path> bundle;     // "<name>.bundle": served as "/<name>.js"
    std::optional<fs::path> juceScripts;   // folder of the framework's index.js and check_native_interop.js
};

/** The sources a "*.bundle" list names, in order: one path per line relative to the list; blank
    lines and lines starting with '#' are skipped. Throws when the list or a source is missing. */
std::vector<fs::path> bundleSources (const fs::path& list);

/** The served files of a page, every one escaped to ASCII; the page's
    `<script data-jx-inline="...">` includes are written in (see inlineScripts, paths relative to
    the page) and the bundle's sources are joined with one "\n" between two of them. `inputs`
    receives every file read. Throws std::runtime_error naming the file for a missing or
    unreadable file, text that is not UTF-8 or an include the page cannot hold. */
std::vector<ServedFile> buildServedFiles (const PageSources& sources, std::vector<fs::path>& inputs);

/** Writes each file under `folder` at its request path ("/juce/index.js" -> folder/juce/index.js). */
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
