#include "shell/platform/SharedMemory.h"

#include "shell/platform/MappingGuard.h"

#include <cerrno>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jx
{
namespace
{
    // A competing creator or last closer holds its locks for a few system calls only.
    constexpr int kCreateAttempts = 16;

    bool isPrivateToUser (const struct stat& info) noexcept
    {
        return info.st_uid == geteuid() && (info.st_mode & 077) == 0 && S_ISREG (info.st_mode);
    }
} // namespace

SharedMemory::Outcome SharedMemory::createOrOpen (const wchar_t* name, size_t size) noexcept
{
    close();
    if (size == 0 || ! platform::makeSharedMemoryName (name, posixName, sizeof (posixName)))
        return Outcome::failed;

    for (int attempt = 0; attempt < kCreateAttempts; ++attempt)
    {
        if (attempt > 0)
            sched_yield();

        const auto created = createOnce (size);
        if (created == Attempt::mapped)
            return Outcome::created;
        if (created == Attempt::fail)
            return Outcome::failed;
        if (created == Attempt::retry)
            continue;

        const auto opened = openOnce (size);
        if (opened == Attempt::mapped)
            return Outcome::existed;
        if (opened == Attempt::fail)
            return Outcome::failed;
    }
    return Outcome::failed;
}

bool SharedMemory::openExisting (const wchar_t* name, size_t size) noexcept
{
    close();
    if (size == 0 || ! platform::makeSharedMemoryName (name, posixName, sizeof (posixName)))
        return false;
    return openOnce (size) == Attempt::mapped;
}

SharedMemory::Attempt SharedMemory::createOnce (size_t size) noexcept
{
    const int created = shm_open (posixName, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (created < 0)
        return errno == EEXIST ? Attempt::nameTaken : Attempt::fail;

    // Someone checking for an orphan may hold the exclusive lock and unlink this object now;
    // the link count below tells, and a fresh attempt follows.
    if (flock (created, LOCK_SH | LOCK_NB) != 0)
    {
        ::close (created);
        return Attempt::retry;
    }

    struct stat info {};
    if (fstat (created, &info) != 0 || info.st_nlink == 0)
    {
        ::close (created);
        return Attempt::retry;
    }

    // The umask must not take the owner's write access away from later openers.
    if (fchmod (created, 0600) != 0 || ftruncate (created, off_t (size)) != 0 || ! mapHeld (created, size))
    {
        releaseDescriptor (created);
        return Attempt::fail;
    }
    return Attempt::mapped;
}

SharedMemory::Attempt SharedMemory::openOnce (size_t size) noexcept
{
    const int opened = shm_open (posixName, O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0);
    if (opened < 0)
        return errno == ENOENT ? Attempt::retry : Attempt::fail;

    struct stat info {};
    if (fstat (opened, &info) != 0 || ! isPrivateToUser (info))
    {
        ::close (opened);
        return Attempt::fail;
    }

    // Nobody holds it: its holders are gone (or a creator has not locked it yet, and will see
    // the unlink and start again). Either way it is not followed.
    if (flock (opened, LOCK_EX | LOCK_NB) == 0)
    {
        if (fstat (opened, &info) == 0 && info.st_nlink > 0)
            shm_unlink (posixName);
        ::close (opened);
        return Attempt::retry;
    }

    // A last closer is unlinking it right now.
    if (flock (opened, LOCK_SH | LOCK_NB) != 0)
    {
        ::close (opened);
        return Attempt::retry;
    }

    if (fstat (opened, &info) != 0 || info.st_nlink == 0)
    {
        ::close (opened);
        return Attempt::retry;
    }

    // A creator that has not sized it yet: back off, never map a short object.
    if (info.st_size < off_t (size))
    {
        releaseDescriptor (opened);
        return Attempt::retry;
    }

    if (! mapHeld (opened, size))
    {
        releaseDescriptor (opened);
        return Attempt::fail;
    }
    return Attempt::mapped;
}

bool SharedMemory::mapHeld (int heldFd, size_t size) noexcept
{
    void* mapped = mmap (nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, heldFd, 0);
    if (mapped == MAP_FAILED)
        return false;

    // Another process of this user may shrink the object later; unguarded, that is a SIGBUS.
    guard = platform::guardMapping (mapped, size);
    if (guard < 0)
    {
        munmap (mapped, size);
        return false;
    }
    fd = heldFd;
    view = mapped;
    mappedSize = size;
    return true;
}

void SharedMemory::releaseDescriptor (int heldFd) noexcept
{
    // The exclusive lock is granted only when no other holder is left. While we hold it nobody
    // else can unlink, so a positive link count means the name still refers to this object.
    if (flock (heldFd, LOCK_EX | LOCK_NB) == 0)
    {
        struct stat info {};
        if (fstat (heldFd, &info) == 0 && info.st_nlink > 0)
            shm_unlink (posixName);
    }
    ::close (heldFd);
}

bool SharedMemory::isLost() const noexcept
{
    return view != nullptr && platform::isMappingRevoked (guard);
}

void SharedMemory::close() noexcept
{
    platform::releaseMappingGuard (guard);
    guard = -1;

    if (view != nullptr)
        munmap (view, mappedSize);
    view = nullptr;
    mappedSize = 0;

    if (fd >= 0)
        releaseDescriptor (fd);
    fd = -1;
}
} // namespace jx
