/*
 * Turns UTF-8 text into pure ASCII that means the same to a browser. escapeWith decodes one code
 * point at a time, copies ASCII and hands the rest to a writer for script, style or markup syntax.
 * escapeMarkup splits a page into ordinary markup and the contents of script and style elements,
 * and sends each piece through the matching escaper. Invalid UTF-8 throws EncodingError from
 * decodeAt, so no partial result is returned.
 */
#include "TextEscape.h"

#include <algorithm>
#include <cctype>
#include <functional>

namespace jx::webembed
{
namespace
{
// Returns the code point at `pos` and moves `pos` past it. The bytes c2 b7 give 0x02 from the
// lead, then (0x02 << 6) | 0x37 = 0xb7. The caller must ensure that `pos` is inside the text.
char32_t decodeAt (std::string_view text, size_t& pos)
{
    // Captures the position before it moves, so the message points at the lead byte of the bad
    // sequence.
    const auto fail = [pos] { throw EncodingError ("invalid UTF-8 at byte " + std::to_string (pos)); };
    const auto lead = (unsigned char) text[pos];

    int extra = 0;
    char32_t cp = 0;

    if (lead < 0x80)                { ++pos; return lead; }
    else if ((lead & 0xe0) == 0xc0) { extra = 1; cp = lead & 0x1f; }
    else if ((lead & 0xf0) == 0xe0) { extra = 2; cp = lead & 0x0f; }
    else if ((lead & 0xf8) == 0xf0) { extra = 3; cp = lead & 0x07; }
    else                            fail();

    // The last continuation byte sits at pos + extra and must lie inside the text; this check
    // covers the reads in the loop below.
    if (pos + (size_t) extra >= text.size())
        fail();

    for (int i = 1; i <= extra; ++i)
    {
        const auto b = (unsigned char) text[pos + (size_t) i];

        if ((b & 0xc0) != 0x80)
            fail();

        cp = (cp << 6) | (b & 0x3f);
    }

    // Smallest code point that needs each number of extra bytes. c0 80 decodes to 0, below 0x80,
    // and is rejected. Four bytes can hold values above 0x10ffff, hence the upper limit too.
    static constexpr char32_t smallest[] = { 0, 0x80, 0x800, 0x10000 };

    if (cp < smallest[extra] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
        fail();   // overlong forms and surrogates are not characters

    pos += (size_t) extra + 1;
    return cp;
}

std::string hex (unsigned value, int minDigits)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;

    do
    {
        out.insert (out.begin(), digits[value & 0xf]);
        value >>= 4;
    } while (value != 0);

    while ((int) out.size() < minDigits)
        out.insert (out.begin(), '0');

    return out;
}

// A backslash right before the character already opens an escape ("\·" means "·"); the escape we
// write then reuses it instead of turning it into a literal backslash.
bool endsInOpenEscape (const std::string& out)
{
    // Backslashes pair up from the left, so only an odd run leaves one open: after two, the text
    // holds a finished literal backslash and a new one is needed.
    size_t run = 0;

    for (auto it = out.rbegin(); it != out.rend() && *it == '\\'; ++it)
        ++run;

    return run % 2 == 1;
}

using Writer = std::function<void (std::string& out, char32_t cp)>;

// `write` sees only code points from 0x80 up, and `out` holds everything written so far in this
// call, which endsInOpenEscape relies on.
std::string escapeWith (std::string_view utf8, const Writer& write)
{
    std::string out;
    out.reserve (utf8.size() + utf8.size() / 8);

    for (size_t pos = 0; pos < utf8.size();)
    {
        const auto cp = decodeAt (utf8, pos);

        if (cp < 0x80)
            out += (char) cp;
        else
            write (out, cp);
    }

    return out;
}

void writeScriptUnit (std::string& out, unsigned unit)
{
    if (! endsInOpenEscape (out))
        out += '\\';

    out += 'u';
    out += hex (unit, 4);
}

void writeScriptEscape (std::string& out, char32_t cp)
{
    if (cp <= 0xffff)
    {
        writeScriptUnit (out, (unsigned) cp);
        return;
    }

    // Splits the 20 bits above 0x10000 into two halves. For U+1F600, v is 0xf600, which gives d83d
    // and de00.
    const auto v = (unsigned) cp - 0x10000u;
    writeScriptUnit (out, 0xd800u + (v >> 10));
    writeScriptUnit (out, 0xdc00u + (v & 0x3ffu));
}

// A CSS escape swallows one whitespace after its digits; the space we add is that one, so any
// space that followed in the source survives.
void writeStyleEscape (std::string& out, char32_t cp)
{
    if (! endsInOpenEscape (out))
        out += '\\';

    out += hex ((unsigned) cp, 1);
    // The space also ends the number: without it, U+00B7 followed by "a" would read as the single
    // escape b7a.
    out += ' ';
}

void writeMarkupReference (std::string& out, char32_t cp)
{
    out += "&#x";
    out += hex ((unsigned) cp, 1);
    out += ';';
}

std::string lowerAscii (std::string_view text)
{
    std::string out (text);
    std::transform (out.begin(), out.end(), out.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    return out;
}

// Where the raw-text element opened at `tagStart` ("<script" or "<style") ends its start tag and
// where its closing tag begins; npos for either when the markup ends first.
struct RawTextBlock
{
    size_t contentStart;
    size_t contentEnd;
};

// An element that is never closed runs to the end of the markup, so contentEnd is then its length;
// npos is returned only if the start tag has no '>'.
RawTextBlock findRawText (const std::string& lower, size_t tagStart, std::string_view name)
{
    const auto open = lower.find ('>', tagStart);

    if (open == std::string::npos)
        return { std::string::npos, std::string::npos };

    const auto close = lower.find ("</" + std::string (name), open + 1);
    return { open + 1, close == std::string::npos ? lower.size() : close };
}

bool opensElement (const std::string& lower, size_t at, std::string_view name)
{
    if (lower.compare (at, name.size() + 1, "<" + std::string (name)) != 0)
        return false;

    const auto next = at + name.size() + 1;
    return next >= lower.size() || lower[next] == '>' || lower[next] == '/' || std::isspace ((unsigned char) lower[next]);
}
} // namespace

// The result is a view into the argument and must not outlive its bytes. Input shorter than three
// bytes comes back unchanged.
std::string_view withoutByteOrderMark (std::string_view utf8)
{
    return utf8.substr (0, 3) == "\xef\xbb\xbf" ? utf8.substr (3) : utf8;
}

bool isAscii (std::string_view bytes)
{
    return std::all_of (bytes.begin(), bytes.end(), [] (char c) { return (unsigned char) c < 0x80; });
}

std::string escapeScript (std::string_view utf8) { return escapeWith (utf8, writeScriptEscape); }
std::string escapeStyle (std::string_view utf8)  { return escapeWith (utf8, writeStyleEscape); }

std::string escapeMarkup (std::string_view utf8)
{
    // Lower-casing keeps the length, so offsets found here also cut `utf8`.
    const std::string lower = lowerAscii (utf8);
    std::string out;
    size_t pos = 0;

    while (pos < utf8.size())
    {
        const auto tag = lower.find ('<', pos);
        const auto textEnd = tag == std::string::npos ? utf8.size() : tag;
        // Pieces are cut at '<', an ASCII byte that never occurs inside a multi-byte sequence, so
        // no character is split.
        out += escapeWith (utf8.substr (pos, textEnd - pos), writeMarkupReference);
        pos = textEnd;

        if (tag == std::string::npos)
            break;

        for (const auto& [name, escape] : { std::pair { std::string_view ("script"), &escapeScript },
                                            std::pair { std::string_view ("style"), &escapeStyle } })
        {
            if (! opensElement (lower, tag, name))
                continue;

            const auto block = findRawText (lower, tag, name);

            if (block.contentStart == std::string::npos)
                break;

            // Browsers decode character references in attribute values but not in script or style
            // contents, so the start tag and the contents need different escapes.
            out += escapeWith (utf8.substr (tag, block.contentStart - tag), writeMarkupReference);
            out += escape (utf8.substr (block.contentStart, block.contentEnd - block.contentStart));
            // Continues at the closing tag, which the next round handles as ordinary markup.
            pos = block.contentEnd;
            break;
        }

        // No raw-text block was consumed: another tag, or a start tag without '>'. Copying the '<'
        // guarantees progress; what follows is escaped as text in the next round.
        if (pos == tag)
        {
            out += '<';
            ++pos;
        }
    }

    return out;
}
} // namespace jx::webembed
