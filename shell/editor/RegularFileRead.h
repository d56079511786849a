#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace jx
{
/** The bytes of a regular file of at most maxBytes. Nothing for a missing file, a directory, a
    FIFO, socket or device (also behind a symbolic link), or a file larger than maxBytes (also
    one that grows while it is read). Never blocks on the file's kind and never reads more than
    maxBytes + 1 bytes, so a per-user folder cannot stall the message thread or fill memory. */
std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file, juce::int64 maxBytes);
} // namespace jx
