#include "PageFiles.h"

#include "PageScripts.h"
#include "TextEscape.h"

#include <fstream>
#include <random>
#include <set>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace jx::webembed
{
namespace
{
std::string readFile (const fs::path& file)
{
    std::ifstream in (file, std::ios::binary);

    if (! in)
        throw std::runtime_error (file.string() + ": cannot be read");

    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

std::string trim (const std::string& line)
{
    const auto first = line.find_first_not_of (" \t\r");

    if (first == std::string::npos)
        return {};

    return line.substr (first, line.find_last_not_of (" \t\r") - first + 1);
}

template <typename Escape>
std::string escapedFile (const fs::path& file, Escape escape, std::vector<fs::path>& inputs)
{
    inputs.push_back (file);

    try
    {
        return escape (withoutByteOrderMark (readFile (file)));
    }
    catch (const EncodingError& e)
    {
        throw std::runtime_error (file.string() + ": " + e.what());
    }
}

std::string escapedScript (const fs::path& file, std::vector<fs::path>& inputs)
{
    return escapedFile (file, [] (std::string_view text) { return escapeScript (text); }, inputs);
}

// "./<tag>.js" gives "<tag>"; any other reference gives nothing.
std::string bundleTag (const std::string& src)
{
    if (src.size() <= 5 || ! src.starts_with ("./") || ! src.ends_with (".js"))
        return {};

    auto tag = src.substr (2, src.size() - 5);
    return tag.find ('/') == std::string::npos ? tag : std::string();
}

// The one script a page loads from its editor and the list it is made from.
struct PageScript
{
    ScriptReference reference;
    std::string tag;
    fs::path list;
};

std::optional<PageScript> findPageScript (const PageSources& sources, const std::string& markup)
{
    const auto page = sources.page.string();
    const auto references = scriptReferences (markup);

    if (references.empty())
    {
        if (sources.bundle)
            throw std::runtime_error (page + " never loads ./" + sources.bundle->stem().string() + ".js, the script "
                                      + sources.bundle->string() + " makes");

        return std::nullopt;
    }

    if (references.size() > 1)
        throw std::runtime_error (page + " loads " + std::to_string (references.size())
                                  + " scripts; a page loads one, ./<tag>.js, made from <tag>.bundle");

    const auto& reference = references.front();
    const auto tag = bundleTag (reference.src);

    if (tag.empty())
        throw std::runtime_error (page + " loads " + reference.src
                                  + "; a page loads only ./<tag>.js, made from <tag>.bundle");

    const auto list = sources.bundle ? *sources.bundle : sources.page.parent_path() / (tag + ".bundle");

    if (list.stem() != tag)
        throw std::runtime_error (page + " loads ./" + tag + ".js, but " + list.string() + " makes ./"
                                  + list.stem().string() + ".js");

    if (! fs::is_regular_file (list))
        throw std::runtime_error (page + " loads ./" + tag + ".js, made from " + list.string() + ", which does not exist");

    return PageScript { reference, tag, list };
}

// The bundle's sources, each escaped, joined with one "\n" between two of them.
std::string joinedScript (const fs::path& list, std::vector<fs::path>& inputs)
{
    inputs.push_back (list);
    std::string script;
    bool first = true;

    for (const auto& source : bundleSources (list))
    {
        if (! std::exchange (first, false))
            script += '\n';

        script += escapedScript (source, inputs);
    }

    return script;
}

std::string dependencyPath (const fs::path& path)
{
    std::string out;

    for (const char c : path.generic_string())
    {
        if (c == ' ' || c == '#' || c == '\\')
            out += '\\';
        else if (c == '$')
            out += '$';

        out += c;
    }

    return out;
}
} // namespace

std::vector<fs::path> bundleSources (const fs::path& list)
{
    std::istringstream lines (readFile (list));
    std::vector<fs::path> sources;

    for (std::string line; std::getline (lines, line);)
    {
        line = trim (line);

        if (line.empty() || line.front() == '#')
            continue;

        auto source = (list.parent_path() / line).lexically_normal();

        if (! fs::is_regular_file (source))
            throw std::runtime_error (list.string() + " lists " + line + ", which does not exist");

        sources.push_back (std::move (source));
    }

    return sources;
}

std::vector<ServedFile> buildServedFiles (const PageSources& sources, std::vector<fs::path>& inputs)
{
    auto markup = escapedFile (sources.page, [] (std::string_view text) { return escapeMarkup (text); }, inputs);
    std::vector<ServedFile> files { { "/index.html", "text/html; charset=utf-8", {} } };

    try
    {
        if (const auto script = findPageScript (sources, markup))
        {
            auto text = joinedScript (script->list, inputs);

            if (script->reference.inlined)
                markup = writeScriptIn (markup, script->reference, text);
            else
                files.push_back ({ "/" + script->tag + ".js", "text/javascript", std::move (text) });
        }
    }
    catch (const ScriptTagError& e)
    {
        throw std::runtime_error (sources.page.string() + ": " + e.what());
    }

    files.front().bytes = std::move (markup);

    if (sources.juceScripts)
        for (const auto* name : { "index.js", "check_native_interop.js" })
            files.push_back ({ std::string ("/juce/") + name, "text/javascript",
                               escapedScript (*sources.juceScripts / name, inputs) });

    return files;
}

void writeServedFiles (const std::vector<ServedFile>& files, const fs::path& folder)
{
    std::set<fs::path> written;

    for (const auto& file : files)
    {
        const auto target = folder / fs::path (file.path).relative_path();
        fs::create_directories (target.parent_path());
        writeIfDifferent (target, file.bytes);
        written.insert (target.lexically_normal());
    }

    // The tests serve this folder as the editor would: a file the page no longer serves goes.
    std::vector<fs::path> stale;

    for (const auto& entry : fs::recursive_directory_iterator (folder))
        if (entry.is_regular_file() && ! written.contains (entry.path().lexically_normal()))
            stale.push_back (entry.path());

    for (const auto& path : stale)
        fs::remove (path);
}

std::string embeddedSource (const std::vector<ServedFile>& files, const std::string& qualifiedFunction)
{
    const auto split = qualifiedFunction.rfind ("::");

    if (split == std::string::npos || split == 0)
        throw std::runtime_error ("the function name needs a namespace: " + qualifiedFunction);

    std::ostringstream out;
    out << "// Generated from the page sources at build time; do not edit.\n"
           "#include \"shell/editor/WebResources.h\"\n\nnamespace\n{\n";

    for (size_t i = 0; i < files.size(); ++i)
    {
        const auto& bytes = files[i].bytes;
        out << "const unsigned char file" << i << "[" << bytes.size() << " + 1] = {";

        for (size_t b = 0; b < bytes.size(); ++b)
            out << (b % 16 == 0 ? "\n" : "") << (unsigned) (unsigned char) bytes[b] << ',';

        out << "\n0 };\n\n";
    }

    out << "}\n\nnamespace " << qualifiedFunction.substr (0, split) << "\n{\njx::WebResourceTable "
        << qualifiedFunction.substr (split + 2) << "()\n{\n    static const jx::WebFile files[] = {\n";

    for (size_t i = 0; i < files.size(); ++i)
        out << "        { \"" << files[i].path << "\", file" << i << ", " << files[i].bytes.size() << ", \""
            << files[i].mimeType << "\" },\n";

    out << "    };\n    return { files, std::size (files) };\n}\n}\n";
    return out.str();
}

std::string dependencyList (const fs::path& target, const std::vector<fs::path>& inputs)
{
    std::string out = dependencyPath (target) + ":";

    for (const auto& input : inputs)
        out += " \\\n  " + dependencyPath (fs::absolute (input));

    return out + "\n";
}

void writeIfDifferent (const fs::path& file, const std::string& text)
{
    std::error_code ignored;

    if (fs::is_regular_file (file, ignored) && fs::file_size (file, ignored) == text.size() && readFile (file) == text)
        return;

    writeFile (file, text);
}

void writeFile (const fs::path& file, const std::string& text)
{
    // Written aside and renamed, so a reader never sees half a file.
    const auto temporary = fs::path (file.string() + ".tmp" + std::to_string (std::random_device {}()));

    {
        std::ofstream out (temporary, std::ios::binary | std::ios::trunc);
        out.write (text.data(), (std::streamsize) text.size());

        if (! out)
            throw std::runtime_error (temporary.string() + ": cannot be written");
    }

    fs::rename (temporary, file);
}
} // namespace jx::webembed
