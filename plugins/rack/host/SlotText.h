#pragma once

#include <cstddef>
#include <string>

namespace jx::rack
{
/** Text of a name field in a chassis slot, which another process writes. Reading stops at the
    first zero or at the field's end; a sequence cut at the end of the field, invalid UTF-8 and
    control characters are left out, so the result is always valid UTF-8 of at most `capacity`
    bytes. */
std::string readSlotText (const char* field, size_t capacity);
} // namespace jx::rack
