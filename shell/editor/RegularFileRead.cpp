#include "RegularFileRead.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jx
{
std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file, juce::int64 maxBytes)
{
    const auto path = file.getFullPathName();

    if (path.isEmpty() || maxBytes < 0)
        return std::nullopt;

    // Refused before it is opened: opening a device can have effects of its own.
    struct stat info {};
    if (stat (path.toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode) || info.st_size > maxBytes)
        return std::nullopt;

    // Non-blocking, should it have been swapped for a FIFO since.
    const int fd = open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);

    if (fd < 0)
        return std::nullopt;

    juce::MemoryBlock bytes;
    bool complete = fstat (fd, &info) == 0 && S_ISREG (info.st_mode);
    char chunk[16384];

    while (complete)
    {
        const auto n = read (fd, chunk, sizeof (chunk));

        if (n == 0)
            break;

        if (n < 0)
        {
            complete = errno == EINTR;
            continue;
        }

        bytes.append (chunk, (size_t) n);
        complete = (juce::int64) bytes.getSize() <= maxBytes;
    }

    close (fd);

    if (! complete)
        return std::nullopt;

    return bytes;
}
} // namespace jx
