#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace jx
{
// State blocks arrive from session files, preset files and other users. The framework's XML
// parser recurses per nesting level, expands entities from a document-type declaration and slows
// down with huge attribute lists, so every block passes this cheap, flat scan before it reaches
// the parser. It accepts what the framework writes and nothing fancier. Framework-free, so the
// test host uses the same check.
namespace state_guard
{
    // No state of this family comes near this: the largest is a few kilobytes.
    inline constexpr size_t kMaxXmlBytes = 256 * 1024;
    inline constexpr int kMaxDepth = 32;
    inline constexpr int kMaxAttributesPerElement = 256;

    // The framework's XML state block: "VC2!" little-endian, the text length, then the text.
    inline constexpr uint32_t kXmlBlockMagic = 0x21324356;
    inline constexpr size_t kXmlBlockHeaderBytes = 8;

    inline bool isAllowedEntity (std::string_view name) noexcept
    {
        if (name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos")
            return true;

        // Numeric character references: &#123; or &#x7b;
        if (name.size() < 2 || name.size() > 10 || name[0] != '#')
            return false;

        const bool hex = name[1] == 'x' || name[1] == 'X';
        const auto digits = name.substr (hex ? 2 : 1);

        if (digits.empty())
            return false;

        for (const char c : digits)
        {
            const bool decimal = c >= '0' && c <= '9';
            const bool hexLetter = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');

            if (! decimal && ! (hex && hexLetter))
                return false;
        }

        return true;
    }

    // At text[i] == '&': true when a permitted reference follows.
    inline bool entityAt (std::string_view text, size_t i) noexcept
    {
        const auto end = text.find (';', i + 1);

        if (end == std::string_view::npos || end - i > 12)
            return false;

        return isAllowedEntity (text.substr (i + 1, end - i - 1));
    }
} // namespace state_guard

// True when the XML text is small, flat and plain enough to hand to the framework's parser: no
// document-type declaration, comment or other "<!" markup, no entity but the predefined ones
// and character references, bounded nesting and attribute counts.
inline bool isPlainStateXml (std::string_view text) noexcept
{
    using namespace state_guard;

    if (text.size() > kMaxXmlBytes)
        return false;

    int depth = 0;
    size_t i = 0;

    while (i < text.size())
    {
        const char c = text[i];

        if (c == '&')
        {
            if (! entityAt (text, i))
                return false;
            ++i;
            continue;
        }

        if (c != '<')
        {
            ++i;
            continue;
        }

        const char next = i + 1 < text.size() ? text[i + 1] : '\0';

        if (next == '!')
            return false;

        if (next == '?')
        {
            const auto end = text.find ("?>", i + 2);

            if (end == std::string_view::npos)
                return false;

            i = end + 2;
            continue;
        }

        if (next == '/')
        {
            const auto end = text.find ('>', i + 2);

            if (end == std::string_view::npos || --depth < 0)
                return false;

            i = end + 1;
            continue;
        }

        // An opening tag: walk its attributes, quoted values included.
        if (++depth > kMaxDepth)
            return false;

        int attributes = 0;
        char quote = '\0';
        char previous = '\0';
        ++i;

        for (;; ++i)
        {
            if (i >= text.size())
                return false;

            const char t = text[i];

            if (quote != '\0')
            {
                if (t == quote)
                    quote = '\0';
                else if (t == '&' && ! entityAt (text, i))
                    return false;
                else if (t == '<')
                    return false;
            }
            else if (t == '"' || t == '\'')
            {
                quote = t;
            }
            else if (t == '=')
            {
                if (++attributes > kMaxAttributesPerElement)
                    return false;
            }
            else if (t == '<')
            {
                return false;
            }
            else if (t == '>')
            {
                if (previous == '/')
                    --depth;
                ++i;
                break;
            }

            previous = t;
        }
    }

    return true;
}

// The same check for a whole framework XML state block (header and text). The text ends at the
// stated length, the end of the block or the first zero byte, whichever comes first.
inline bool isPlainStateBlock (const void* data, size_t size) noexcept
{
    using namespace state_guard;

    if (data == nullptr || size <= kXmlBlockHeaderBytes)
        return false;

    const auto* bytes = static_cast<const unsigned char*> (data);
    const auto readLittleEndian = [bytes] (size_t at)
    {
        return uint32_t (bytes[at]) | uint32_t (bytes[at + 1]) << 8 | uint32_t (bytes[at + 2]) << 16
             | uint32_t (bytes[at + 3]) << 24;
    };

    if (readLittleEndian (0) != kXmlBlockMagic)
        return false;

    const auto stated = (size_t) readLittleEndian (4);
    auto length = stated < size - kXmlBlockHeaderBytes ? stated : size - kXmlBlockHeaderBytes;

    if (length == 0)
        return false;

    const auto* text = reinterpret_cast<const char*> (bytes + kXmlBlockHeaderBytes);

    if (const auto* zero = static_cast<const char*> (std::memchr (text, 0, length)))
        length = size_t (zero - text);

    return isPlainStateXml (std::string_view (text, length));
}
} // namespace jx
