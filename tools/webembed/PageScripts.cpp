/*
 * Finds the script elements of a page and replaces one of them with an inline script.
 * scriptReferences searches a lower-cased copy of the markup from one '<' to the next and reads
 * the attributes from the original. Each element it accepts is recorded as byte offsets, with a
 * rebuilt start tag if it is to be inlined. writeScriptIn cuts the markup at those offsets, so it
 * needs the very markup that was scanned. Elements that cannot be inlined throw during the scan,
 * unsuitable script text during the write.
 */
#include "PageScripts.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

namespace jx::webembed
{
namespace
{
constexpr auto npos = std::string::npos;

// Changes bytes one for one, so an offset found in the result also fits the original text.
std::string lowerAscii (std::string_view text)
{
    std::string out (text);
    std::transform (out.begin(), out.end(), out.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    return out;
}

bool isSpace (char c) { return std::isspace ((unsigned char) c) != 0; }

// The character after the name decides: "<script>" and "<script src" match, "<scripts" does not. A
// name that ends the markup also matches; readStartTag then returns nothing for it.
bool opensElement (const std::string& lower, size_t at, std::string_view name)
{
    if (lower.compare (at, name.size() + 1, "<" + std::string (name)) != 0)
        return false;

    const auto next = at + name.size() + 1;
    return next >= lower.size() || lower[next] == '>' || lower[next] == '/' || isSpace (lower[next]);
}

struct Attribute
{
    std::string name;    // lower case
    std::string value;
    // With the leading whitespace included, cutting begin to end leaves no gap. In <script
    // src="./a.js" data-jx-inline> src spans 7 to 20 and the flag 20 to 35, so dropping both
    // leaves "<script>".
    size_t begin;        // with the whitespace in front of it
    size_t end;
};

struct StartTag
{
    std::vector<Attribute> attributes;
    size_t end;          // just past its '>'
};

// The start tag whose attributes begin at `pos`; nothing when the markup ends inside it.
std::optional<StartTag> readStartTag (const std::string& markup, size_t pos)
{
    StartTag tag;
    const auto size = markup.size();

    while (pos < size)
    {
        const auto begin = pos;

        while (pos < size && (isSpace (markup[pos]) || markup[pos] == '/'))
            ++pos;

        if (pos >= size)
            break;

        if (markup[pos] == '>')
        {
            tag.end = pos + 1;
            return tag;
        }

        Attribute attribute { {}, {}, begin, 0 };

        // A stray '=' gives an empty name, but the value branch below still steps over it, so each
        // round of the outer loop advances.
        while (pos < size && ! isSpace (markup[pos]) && markup[pos] != '=' && markup[pos] != '>' && markup[pos] != '/')
            attribute.name += (char) std::tolower ((unsigned char) markup[pos++]);

        // Looks ahead with its own index: if no '=' follows, pos stays at the end of the name and
        // the whitespace belongs to the next attribute.
        auto afterName = pos;

        while (afterName < size && isSpace (markup[afterName]))
            ++afterName;

        if (afterName < size && markup[afterName] == '=')
        {
            pos = afterName + 1;

            while (pos < size && isSpace (markup[pos]))
                ++pos;

            if (pos < size && (markup[pos] == '"' || markup[pos] == '\''))
            {
                const auto quote = markup[pos];
                const auto close = markup.find (quote, pos + 1);

                if (close == npos)
                    return std::nullopt;

                attribute.value = markup.substr (pos + 1, close - pos - 1);
                pos = close + 1;
            }
            else
            {
                // '/' does not end an unquoted value, so src=./a.js is read whole.
                while (pos < size && ! isSpace (markup[pos]) && markup[pos] != '>')
                    attribute.value += markup[pos++];
            }
        }

        attribute.end = pos;
        tag.attributes.push_back (std::move (attribute));
    }

    return std::nullopt;
}

// The first match wins, as in HTML when an attribute is repeated. The pointer refers into `tag`
// and is valid only as long as its attribute list.
const Attribute* findAttribute (const StartTag& tag, std::string_view name)
{
    for (const auto& attribute : tag.attributes)
        if (attribute.name == name)
            return &attribute;

    return nullptr;
}

// Where the raw text that starts at `from` ends: at "</name" or at the end of the markup.
size_t rawTextEnd (const std::string& lower, size_t from, std::string_view name)
{
    const auto close = lower.find ("</" + std::string (name), from);
    return close == npos ? lower.size() : close;
}

std::string checkedScript (const std::string& name, const std::string& text)
{
    // HTML matches end tags in any case, so the search does too; the text itself is returned
    // unchanged. After "<!--", a "<script" in the text could keep the real end tag from closing
    // the element.
    const auto lower = lowerAscii (text);

    for (const auto* early : { "</script", "<!--" })
        if (lower.find (early) != npos)
            throw ScriptTagError (name + " cannot be written into the page: its text holds \"" + early
                                  + "\", which would end or change the inline script");

    return text;
}

// The start tag from `tag` to `tagEnd` without the given attributes (in markup order).
std::string withoutAttributes (const std::string& markup, size_t tag, size_t tagEnd,
                               std::vector<const Attribute*> dropped)
{
    // The caller names src first, but the flag may stand first in the markup. The copy below only
    // moves forward, so the cuts must be in order.
    std::sort (dropped.begin(), dropped.end(), [] (auto* a, auto* b) { return a->begin < b->begin; });
    std::string out;
    auto copied = tag;

    for (const auto* attribute : dropped)
    {
        out += markup.substr (copied, attribute->begin - copied);
        copied = attribute->end;
    }

    return out + markup.substr (copied, tagEnd - copied);
}
} // namespace

std::vector<ScriptReference> scriptReferences (const std::string& markup)
{
    const auto lower = lowerAscii (markup);
    std::vector<ScriptReference> found;
    size_t pos = 0;

    while ((pos = lower.find ('<', pos)) != npos)
    {
        const auto tag = pos;

        if (lower.compare (tag, 4, "<!--") == 0)
        {
            const auto close = lower.find ("-->", tag + 4);
            // An unclosed comment hides the rest of the markup, which ends the scan.
            pos = close == npos ? lower.size() : close + 3;
            continue;
        }

        const bool style = opensElement (lower, tag, "style");

        if (! style && ! opensElement (lower, tag, "script"))
        {
            ++pos;
            continue;
        }

        // 6 and 7 are the lengths of "<style" and "<script". Parsing the original markup keeps the
        // case of values such as src.
        const auto start = readStartTag (markup, tag + (style ? 6 : 7));

        if (! start)
            break;

        const auto contentEnd = rawTextEnd (lower, start->end, style ? "style" : "script");
        const auto closeEnd = contentEnd == lower.size() ? npos : lower.find ('>', contentEnd);
        // Resuming at the end tag skips the raw text, so a "<script" in a string or style rule is
        // not taken for an element.
        pos = contentEnd;

        if (style)
            continue;

        const auto* src = findAttribute (*start, "src");
        const auto* flag = findAttribute (*start, inlineAttribute);

        if (src == nullptr && flag == nullptr)
            continue;

        // For <script src="./a.js"></script> at the start of the markup, begin is 0, the content
        // starts and ends at 21, and end is 30.
        ScriptReference reference { src != nullptr ? src->value : std::string(), flag != nullptr, tag,
                                   closeEnd == npos ? lower.size() : closeEnd + 1, {} };

        if (flag != nullptr)
        {
            const auto& name = reference.src;

            if (name.empty())
                throw ScriptTagError (std::string ("a script marked ") + inlineAttribute
                                      + " needs a src naming the script to write in");

            // An empty value, as in data-jx-inline="", is the same as none and passes.
            if (! flag->value.empty())
                throw ScriptTagError ("the script " + name + " gives " + inlineAttribute + " a value (\"" + flag->value
                                      + "\"): it is a flag, the src names the script");

            const auto content = markup.substr (start->end, contentEnd - start->end);

            if (! std::all_of (content.begin(), content.end(), isSpace))
                throw ScriptTagError ("the script " + name + " to write in is not empty");

            if (closeEnd == npos)
                throw ScriptTagError ("the script " + name + " to write in is not closed");

            // src cannot be null here: without one the name is empty and the first check has
            // thrown.
            reference.openTag = withoutAttributes (markup, tag, start->end, { src, flag });
        }

        found.push_back (std::move (reference));
    }

    return found;
}

// Meant for references with `inlined` set, since openTag stays empty for the others. The result
// has a different length, so offsets of later references no longer fit it.
std::string writeScriptIn (const std::string& markup, const ScriptReference& reference, const std::string& text)
{
    return markup.substr (0, reference.begin) + reference.openTag + checkedScript (reference.src, text) + "</script>"
         + markup.substr (reference.end);
}
} // namespace jx::webembed
