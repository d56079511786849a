#include "SlotText.h"

namespace jx::rack
{
namespace
{
    // Length of the well-formed UTF-8 sequence that starts at text[0], or 0 when there is none
    // within `available` bytes (overlong forms, surrogates and values above U+10FFFF included).
    size_t sequenceLength (const unsigned char* text, size_t available)
    {
        const unsigned char lead = text[0];

        if (lead < 0x80)
            return 1;

        size_t length = 0;
        unsigned char low = 0x80, high = 0xbf;

        if (lead >= 0xc2 && lead <= 0xdf)       length = 2;
        else if (lead == 0xe0)                   { length = 3; low = 0xa0; }
        else if (lead == 0xed)                   { length = 3; high = 0x9f; }
        else if (lead >= 0xe1 && lead <= 0xef)   length = 3;
        else if (lead == 0xf0)                   { length = 4; low = 0x90; }
        else if (lead >= 0xf1 && lead <= 0xf3)   length = 4;
        else if (lead == 0xf4)                   { length = 4; high = 0x8f; }
        else                                     return 0;

        if (length > available)
            return 0;

        if (text[1] < low || text[1] > high)
            return 0;

        for (size_t i = 2; i < length; ++i)
            if (text[i] < 0x80 || text[i] > 0xbf)
                return 0;

        return length;
    }
} // namespace

std::string readSlotText (const char* field, size_t capacity)
{
    std::string text;

    if (field == nullptr)
        return text;

    // Copy first: the other process may rewrite the field while we look at it.
    unsigned char bytes[256] {};
    size_t length = 0;
    const auto limit = capacity < sizeof (bytes) ? capacity : sizeof (bytes);

    while (length < limit && field[length] != 0)
    {
        bytes[length] = (unsigned char) field[length];
        ++length;
    }

    text.reserve (length);

    for (size_t i = 0; i < length;)
    {
        const auto sequence = sequenceLength (bytes + i, length - i);

        if (sequence == 0)
        {
            ++i;
            continue;
        }

        if (! (sequence == 1 && (bytes[i] < 0x20 || bytes[i] == 0x7f)))
            text.append (reinterpret_cast<const char*> (bytes + i), sequence);

        i += sequence;
    }

    return text;
}
} // namespace jx::rack
