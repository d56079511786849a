#pragma once

#include "shell/platform/SharedMemoryName.h"

#include <cstddef>

namespace jx
{
// One named shared-memory segment of the calling user, mapped read-write.
//
// Rules that hold for every process using the same name:
// - The segment is private to the user: created 0600 with O_EXCL, and an opener checks owner,
//   permissions and size with fstat before mapping, so it never maps a short segment (no SIGBUS).
// - It lives as long as some process holds it: every holder keeps a shared flock on its
//   descriptor; whoever closes last gets the exclusive lock without waiting and unlinks it. An
//   object nobody holds any more (its holders died) is an orphan: an opener removes it instead
//   of following it.
// - After taking its shared lock every holder checks that the object is still linked, so a
//   creator racing with a last closer never keeps a segment nobody else can find.
// - A holder that shrinks the object under the others cannot crash them: every mapping is
//   guarded (MappingGuard), and a mapping whose pages were lost reports isLost().
// No call waits: contention gives up and reports failure (creation retries a few times).
class SharedMemory
{
public:
    enum class Outcome
    {
        failed,
        created,
        existed
    };

    SharedMemory() = default;
    ~SharedMemory() { close(); }

    SharedMemory (const SharedMemory&) = delete;
    SharedMemory& operator= (const SharedMemory&) = delete;

    // Creates the segment at the given size, zero-filled, or opens the one a live process holds.
    Outcome createOrOpen (const wchar_t* name, size_t size) noexcept;

    // Opens a segment a live process holds; fails when there is none, it is being created or
    // removed, it is short, or it does not belong to this user alone.
    bool openExisting (const wchar_t* name, size_t size) noexcept;

    void close() noexcept;

    bool isOpen() const noexcept { return view != nullptr; }
    void* data() const noexcept { return view; }
    size_t size() const noexcept { return mappedSize; }

    // True when another process shrank the object and the view now shows private zero pages
    // instead of the shared ones; the holder should close it.
    bool isLost() const noexcept;

private:
    enum class Attempt
    {
        mapped,
        nameTaken,
        retry,
        fail
    };

    Attempt createOnce (size_t size) noexcept;
    Attempt openOnce (size_t size) noexcept;
    bool mapHeld (int heldFd, size_t size) noexcept;
    void releaseDescriptor (int heldFd) noexcept;

    int fd = -1;
    int guard = -1;
    void* view = nullptr;
    size_t mappedSize = 0;
    char posixName[platform::kSharedMemoryNameCapacity] {};
};
} // namespace jx
