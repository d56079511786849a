#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace jx::webembed
{
/** Thrown for input that is not valid UTF-8; the message names the byte offset. */
struct EncodingError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

/** Script text with every non-ASCII code point written as a \uXXXX escape (a surrogate pair above
    U+FFFF). The escape means the same character in strings, template literals, regular
    expressions and comments, so the script behaves as before. */
std::string escapeScript (std::string_view utf8);

/** Style-sheet text with every non-ASCII code point written as a CSS escape ("\b7 "). */
std::string escapeStyle (std::string_view utf8);

/** Page markup with every non-ASCII code point written as "&#x...;", except inside inline
    <script> and <style> blocks, which get the script or style escapes instead. */
std::string escapeMarkup (std::string_view utf8);

/** Drops a leading UTF-8 byte-order mark: it carries no meaning and, escaped, would not be
    whitespace any more. */
std::string_view withoutByteOrderMark (std::string_view utf8);

bool isAscii (std::string_view bytes);
} // namespace jx::webembed
