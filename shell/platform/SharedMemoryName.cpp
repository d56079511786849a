/*
 * Builds a shared-memory name in a buffer the caller owns, one character at a time. The prefix
 * with the user id goes first, then the name, each character kept or escaped. The writer only
 * notes that room ran out; finish() decides at the end between a complete name and an empty text.
 */
#include "shell/platform/SharedMemoryName.h"

#include <climits>
#include <initializer_list>
#include <unistd.h>

namespace jx::platform
{
namespace
{
    class BoundedWriter
    {
    public:
        BoundedWriter (char* out, size_t capacity) : text (out), room (capacity) {}

        void put (char c) noexcept
        {
            // One place stays free for the terminator, so a capacity of 257 takes 256 characters.
            if (used + 1 < room)
                text[used] = c;
            else
                overflow = true;
            ++used;
        }

        void putDecimal (uint32_t value) noexcept
        {
            // Ten digits hold the largest 32-bit value, 4294967295. They come out lowest first, so
            // 1000 is collected as 0, 0, 0, 1 and written backwards.
            char digits[10];
            int count = 0;
            do
            {
                digits[count++] = char ('0' + value % 10);
                value /= 10;
            } while (value != 0);
            while (count > 0)
                put (digits[--count]);
        }

        void putHex (uint32_t value, int digitCount) noexcept
        {
            static constexpr char hex[] = "0123456789ABCDEF";
            for (int shift = (digitCount - 1) * 4; shift >= 0; shift -= 4)
                put (hex[(value >> shift) & 0xF]);
        }

        bool finish() noexcept
        {
            // NAME_MAX counts the name without its leading slash.
            const bool fits = ! overflow && used > 0 && used - 1 <= NAME_MAX;
            // A name cut short could match another one, so a failure leaves an empty text instead.
            if (room > 0)
                text[fits ? used : 0] = 0;
            return fits;
        }

    private:
        char* text;
        size_t room;
        size_t used = 0;
        bool overflow = false;
    };

    bool isKept (wchar_t c) noexcept
    {
        return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9')
            || c == L'.' || c == L'_' || c == L'-';
    }
} // namespace

bool makeSharedMemoryName (const wchar_t* name, char* out, size_t capacity, uint32_t userId) noexcept
{
    if (out == nullptr || capacity == 0)
        return false;

    BoundedWriter writer (out, capacity);
    for (const char c : { '/', 'j', 'x', '.', 'u' })
        writer.put (c);
    writer.putDecimal (userId);
    writer.put ('.');

    // A null name ends the loop at once and leaves the bare prefix, such as "/jx.u1000.".
    for (const wchar_t* p = name; p != nullptr && *p != 0; ++p)
    {
        const auto code = uint32_t (*p);
        if (isKept (*p))
        {
            writer.put (char (code));
        }
        else if (code <= 0xFF)
        {
            writer.put ('%');
            writer.putHex (code, 2);
        }
        else
        {
            // "U" is no hex digit, so this form cannot be mistaken for the two-digit one.
            writer.put ('%');
            writer.put ('U');
            writer.putHex (code, 8);
        }
    }
    return writer.finish();
}

bool makeSharedMemoryName (const wchar_t* name, char* out, size_t capacity) noexcept
{
    return makeSharedMemoryName (name, out, capacity, uint32_t (geteuid()));
}
} // namespace jx::platform
