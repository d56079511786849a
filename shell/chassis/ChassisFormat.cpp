/*
 * Builds the text name under which a chassis segment is found and maps timeline positions to 10-ms
 * bins. Names are assembled in a fixed local buffer from version, optional namespace and frame,
 * then cut to the caller's capacity, so nothing here allocates. The default namespace comes from
 * the environment and is cached; the overload taking a namespace bypasses that cache.
 */
#include "shell/chassis/ChassisFormat.h"

#include <cstdlib>

namespace jx
{
namespace
{
    struct NamespaceValue
    {
        char text[kChassisNamespaceLength + 1] {};
        size_t length = 0;
    };

    NamespaceValue readNamespace() noexcept
    {
        // Zero-filled and one longer than the copy limit, so the text stays terminated even at 12
        // characters.
        NamespaceValue value;
        if (const char* raw = std::getenv ("JX_CHASSIS_NAMESPACE"))
            while (value.length < kChassisNamespaceLength && raw[value.length] != 0)
            {
                value.text[value.length] = raw[value.length];
                ++value.length;
            }
        return value;
    }

    class WideWriter
    {
    public:
        void put (wchar_t c) noexcept
        {
            if (length < sizeof (text) / sizeof (text[0]))
                text[length++] = c;
        }

        void put (const wchar_t* s) noexcept
        {
            while (*s != 0)
                put (*s++);
        }

        void putDecimal (int64_t value) noexcept
        {
            if (value < 0)
                put (L'-');
            // Negating in unsigned arithmetic keeps the lowest int64_t value defined; 20 digits
            // hold any uint64_t.
            auto magnitude = value < 0 ? uint64_t (0) - uint64_t (value) : uint64_t (value);
            wchar_t digits[20];
            int count = 0;
            do
            {
                digits[count++] = wchar_t (L'0' + magnitude % 10);
                magnitude /= 10;
            } while (magnitude != 0);
            while (count > 0)
                put (digits[--count]);
        }

        void copyTo (wchar_t* buffer, size_t capacity) const noexcept
        {
            // Capacity must be at least 1, or the subtraction wraps; formatChassisName returns
            // early on 0.
            const size_t kept = length < capacity - 1 ? length : capacity - 1;
            for (size_t i = 0; i < kept; ++i)
                buffer[i] = text[i];
            buffer[kept] = 0;
        }

    private:
        wchar_t text[96] {};
        size_t length = 0;
    };
} // namespace

std::string_view chassisNamespace() noexcept
{
    // Static storage keeps the returned view valid after the call.
    static const NamespaceValue value = readNamespace();
    return { value.text, value.length };
}

void formatChassisName (wchar_t* buffer, size_t capacity, int frame) noexcept
{
    formatChassisName (buffer, capacity, frame, chassisNamespace());
}

void formatChassisName (wchar_t* buffer, size_t capacity, int frame, std::string_view nameSpace) noexcept
{
    if (buffer == nullptr || capacity == 0)
        return;

    WideWriter name;
    name.put (L"Local\\GravelhornChassis.v");
    name.putDecimal (kChassisVersion);

    // Narrow text widened byte by byte, cut at its first 12 characters (or an embedded zero).
    if (! nameSpace.empty() && nameSpace.front() != 0)
    {
        name.put (L'.');
        // Going through unsigned char keeps bytes above 127 from sign-extending.
        for (size_t i = 0; i < nameSpace.size() && i < kChassisNamespaceLength && nameSpace[i] != 0; ++i)
            name.put (wchar_t (static_cast<unsigned char> (nameSpace[i])));
    }

    name.put (L".ch");
    name.putDecimal (frame);
    name.copyTo (buffer, capacity);
}

int timelineBin (int64_t position, double sampleRate) noexcept
{
    // The negated comparison also rejects a NaN rate.
    if (position < 0 || ! (sampleRate > 0.0))
        return -1;
    const double bin = double (position) / sampleRate / kChassisBinSeconds;
    // Checked before the cast, since converting an out-of-range double to int is undefined.
    // Position 12240 at 48000 Hz is 0.255 s, so 25.5 truncates to bin 25.
    if (! (bin < double (kChassisTimelineBins)))
        return -1;
    return int (bin);
}
} // namespace jx
