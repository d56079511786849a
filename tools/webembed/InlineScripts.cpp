/*
 * Replaces marked script elements in page markup with inline scripts whose text comes from a
 * loader callback. A single forward scan looks for tags in a lower-cased copy, while the output is
 * cut from the original; lower-casing works byte for byte, so offsets fit both. Unmarked markup is
 * copied through unchanged, and an include that cannot be honoured throws InlineError, so no
 * partial page is returned.
 */
#include "InlineScripts.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

namespace jx::webembed
{
namespace
{
constexpr auto npos = std::string::npos;

std::string lowerAscii (std::string_view text)
{
    std::string out (text);
    std::transform (out.begin(), out.end(), out.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    return out;
}

// The cast matters: std::isspace is undefined for negative char values, which non-ASCII bytes can
// be.
bool isSpace (char c) { return std::isspace ((unsigned char) c) != 0; }

bool opensElement (const std::string& lower, size_t at, std::string_view name)
{
    if (lower.compare (at, name.size() + 1, "<" + std::string (name)) != 0)
        return false;

    const auto next = at + name.size() + 1;
    // The name must end here, so "<script>" and "<script src" match but "<scripts" does not.
    return next >= lower.size() || lower[next] == '>' || lower[next] == '/' || isSpace (lower[next]);
}

struct Attribute
{
    std::string name;    // lower case
    std::string value;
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
        // Taken before the whitespace is skipped, so cutting begin to end removes an attribute
        // with its leading space.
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

        while (pos < size && ! isSpace (markup[pos]) && markup[pos] != '=' && markup[pos] != '>' && markup[pos] != '/')
            attribute.name += (char) std::tolower ((unsigned char) markup[pos++]);

        // Looks past whitespace for an '=' without moving pos, so for an attribute with no value
        // the end stays right behind its name.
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

                // An unclosed quote swallows the rest of the markup, so there is no complete tag
                // to return.
                if (close == npos)
                    return std::nullopt;

                attribute.value = markup.substr (pos + 1, close - pos - 1);
                pos = close + 1;
            }
            else
            {
                // A '/' does not end an unquoted value, so src=./a.js is read whole.
                while (pos < size && ! isSpace (markup[pos]) && markup[pos] != '>')
                    attribute.value += markup[pos++];
            }
        }

        attribute.end = pos;
        tag.attributes.push_back (std::move (attribute));
    }

    return std::nullopt;
}

const Attribute* findAttribute (const StartTag& tag, std::string_view name)
{
    // The first of several attributes with the same name wins.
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

std::string checkedScript (const std::string& reference, std::string text)
{
    // The search runs on a lower-cased copy so that "</SCRIPT" is caught too; the text itself is
    // returned unaltered.
    const auto lower = lowerAscii (text);

    for (const auto* early : { "</script", "<!--" })
        if (lower.find (early) != npos)
            throw InlineError (reference + " cannot be inlined: its text holds \"" + early
                               + "\", which would end or change the inline script");

    return text;
}
} // namespace

std::string inlineScripts (const std::string& markup, const ScriptLoader& load)
{
    const auto lower = lowerAscii (markup);
    std::string out;
    // Everything in markup before this offset has been dealt with in out; it moves only when an
    // include is replaced.
    size_t copied = 0;
    size_t pos = 0;

    while ((pos = lower.find ('<', pos)) != npos)
    {
        const auto tag = pos;

        if (lower.compare (tag, 4, "<!--") == 0)
        {
            const auto close = lower.find ("-->", tag + 4);
            // An unclosed comment runs to the end of the markup, which ends the scan.
            pos = close == npos ? lower.size() : close + 3;
            continue;
        }

        const bool style = opensElement (lower, tag, "style");

        if (! style && ! opensElement (lower, tag, "script"))
        {
            ++pos;
            continue;
        }

        // 6 and 7 are the lengths of "<style" and "<script", so reading starts right after the
        // element name.
        const auto start = readStartTag (markup, tag + (style ? 6 : 7));

        if (! start)
            break;

        const auto contentEnd = rawTextEnd (lower, start->end, style ? "style" : "script");
        const auto* include = style ? nullptr : findAttribute (*start, inlineAttribute);
        // Resuming at the closing tag skips the raw text, so a "<script" inside a string or a
        // style is not taken for an element.
        pos = contentEnd;

        if (include == nullptr)
            continue;

        const auto& reference = include->value;

        if (reference.empty())
            throw InlineError (std::string ("a script's ") + inlineAttribute + " names no file");

        if (findAttribute (*start, "src") != nullptr)
            throw InlineError ("the script inlining " + reference + " also has a src");

        const auto content = markup.substr (start->end, contentEnd - start->end);

        if (! std::all_of (content.begin(), content.end(), isSpace))
            throw InlineError ("the script inlining " + reference + " is not empty");

        const auto closeEnd = lower.find ('>', contentEnd);

        if (contentEnd == lower.size() || closeEnd == npos)
            throw InlineError ("the script inlining " + reference + " is not closed");

        // The tag is copied in two pieces around the attribute: <script data-jx-inline="a.js"
        // defer></script> becomes <script defer>, the text of a.js and </script>.
        out += markup.substr (copied, include->begin - copied);
        out += markup.substr (include->end, start->end - include->end);
        out += checkedScript (reference, load (reference));
        out += "</script>";
        // Both offsets move past the original closing tag, so the loaded text is never scanned for
        // includes.
        copied = pos = closeEnd + 1;
    }

    return out + markup.substr (copied);
}
} // namespace jx::webembed
