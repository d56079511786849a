/*
 * These tests run createOrOpen, openExisting and close against real POSIX shared memory objects.
 * Some use several SharedMemory instances in one process; others stage an object by hand through
 * the fixture's raw descriptor, choosing its size, mode and lock. Both routes reach the same
 * object because the fixture derives the wide and the POSIX form from one unique name. The results
 * checked are the outcome, the shared bytes and whether the name still exists.
 */
#include "shell/platform/SharedMemory.h"

#include "ChassisTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jx
{
namespace
{
constexpr size_t kSize = 64 * 1024;

// A uniquely named segment plus raw access to its POSIX object, to stage what another
// (possibly crashed or half-way) process would have left behind.
class SharedMemoryTest : public ::testing::Test
{
protected:
    SharedMemoryTest()
    {
        // The name is widened one char at a time without decoding, which suits plain ASCII only.
        const auto ns = test::uniqueNamespace();
        wideName.assign (ns.begin(), ns.end());
        wideName = L"Local\\jxtest." + wideName;
        platform::makeSharedMemoryName (wideName.c_str(), posixName, sizeof (posixName));
    }

    ~SharedMemoryTest() override
    {
        if (rawFd >= 0)
            ::close (rawFd);
        // Unlinking a name that a test has already removed merely fails, and the result is
        // ignored.
        shm_unlink (posixName);
    }

    // Opens without O_CREAT and takes no lock, so the check neither creates the object nor looks
    // like a holder.
    bool nameExists() const
    {
        const int fd = shm_open (posixName, O_RDONLY, 0);
        if (fd < 0)
            return false;
        ::close (fd);
        return true;
    }

    // An object as a creator leaves it before sizing it, or as dead holders leave it behind.
    void createRaw (size_t size, mode_t mode, bool holdLock)
    {
        // O_EXCL makes the staging fail if the name still exists, so a test cannot pick up an
        // earlier object by mistake.
        rawFd = shm_open (posixName, O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE (rawFd, 0);
        // The mode given to shm_open is filtered by the umask; fchmod sets exactly the bits asked
        // for, such as 0644.
        ASSERT_EQ (fchmod (rawFd, mode), 0);
        ASSERT_EQ (ftruncate (rawFd, off_t (size)), 0);
        if (holdLock)
        {
            // The shared lock is what marks a live holder. It belongs to the open descriptor and
            // goes away when dropRaw closes it.
            ASSERT_EQ (flock (rawFd, LOCK_SH), 0);
        }
    }

    // Needs an object already sized to kSize, since touching pages beyond its end would raise
    // SIGBUS.
    void fillRaw (unsigned char value)
    {
        void* view = mmap (nullptr, kSize, PROT_READ | PROT_WRITE, MAP_SHARED, rawFd, 0);
        ASSERT_NE (view, MAP_FAILED);
        std::memset (view, value, kSize);
        munmap (view, kSize);
    }

    void dropRaw()
    {
        ::close (rawFd);
        // Resetting to -1 keeps the destructor from closing the descriptor a second time.
        rawFd = -1;
    }

    std::wstring wideName;
    char posixName[platform::kSharedMemoryNameCapacity] {};
    int rawFd = -1;
};

TEST_F (SharedMemoryTest, SecondCreatorFindsTheSameSegment)
{
    SharedMemory first, second;
    ASSERT_EQ (first.createOrOpen (wideName.c_str(), kSize), SharedMemory::Outcome::created);
    ASSERT_EQ (second.createOrOpen (wideName.c_str(), kSize), SharedMemory::Outcome::existed);

    static_cast<char*> (first.data())[kSize - 1] = 42;
    EXPECT_EQ (static_cast<char*> (second.data())[kSize - 1], 42);
    // Different addresses mean two separate mappings, so the byte seen above travelled through
    // shared memory.
    EXPECT_NE (first.data(), second.data());

    // Linux shows POSIX shared memory objects as files under /dev/shm, which lets stat read the
    // mode.
    struct stat info {};
    ASSERT_EQ (stat (("/dev/shm" + std::string (posixName)).c_str(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0600u);
}

TEST_F (SharedMemoryTest, LastHolderRemovesTheSegment)
{
    SharedMemory creator, opener;
    ASSERT_EQ (creator.createOrOpen (wideName.c_str(), kSize), SharedMemory::Outcome::created);
    ASSERT_TRUE (opener.openExisting (wideName.c_str(), kSize));

    creator.close();
    EXPECT_TRUE (nameExists());
    opener.close();
    EXPECT_FALSE (nameExists());

    SharedMemory late;
    EXPECT_FALSE (late.openExisting (wideName.c_str(), kSize));
    EXPECT_FALSE (late.isOpen());
    EXPECT_EQ (late.createOrOpen (wideName.c_str(), kSize), SharedMemory::Outcome::created);
}

TEST_F (SharedMemoryTest, OpenerNeverMapsAShortSegment)
{
    // The last size is 65535, a single byte too short, so a check for "not empty" would not be
    // enough.
    for (const size_t size : { size_t (0), size_t (4096), kSize - 1 })
    {
        SCOPED_TRACE (size);
        createRaw (size, 0600, true);
        SharedMemory opener;
        EXPECT_FALSE (opener.openExisting (wideName.c_str(), kSize));
        EXPECT_TRUE (nameExists()); // its creator still holds it and will size it

        ASSERT_EQ (ftruncate (rawFd, off_t (kSize)), 0);
        EXPECT_TRUE (opener.openExisting (wideName.c_str(), kSize));
        opener.close();
        dropRaw();
        // The next round creates with O_EXCL and needs the name gone; closing the descriptor alone
        // leaves it in place.
        shm_unlink (posixName);
    }
}

TEST_F (SharedMemoryTest, OrphanIsRemovedNotFollowed)
{
    createRaw (kSize, 0600, false);
    fillRaw (0xAB);
    dropRaw(); // every holder is gone, the name stayed

    SharedMemory opener;
    EXPECT_FALSE (opener.openExisting (wideName.c_str(), kSize));
    EXPECT_FALSE (nameExists());

    createRaw (kSize, 0600, false);
    fillRaw (0xAB);
    dropRaw();

    SharedMemory creator;
    ASSERT_EQ (creator.createOrOpen (wideName.c_str(), kSize), SharedMemory::Outcome::created);
    const auto* bytes = static_cast<const unsigned char*> (creator.data());
    // A fresh object reads as zeros, so 0xAB here would mean the orphan's memory had been reused.
    EXPECT_EQ (bytes[0], 0);
    EXPECT_EQ (bytes[kSize - 1], 0);
}

TEST_F (SharedMemoryTest, SegmentOthersCanReadIsRefused)
{
    // Size and lock are both in order, which leaves the 0644 mode as the only reason to refuse.
    createRaw (kSize, 0644, true);
    SharedMemory opener, creator;
    EXPECT_FALSE (opener.openExisting (wideName.c_str(), kSize));
    EXPECT_EQ (creator.createOrOpen (wideName.c_str(), kSize), SharedMemory::Outcome::failed);
    EXPECT_TRUE (nameExists()); // not ours to remove
}

TEST_F (SharedMemoryTest, ClosingAnUnlinkedSegmentLeavesItsSuccessorAlone)
{
    // A closer that unlinked the name just before we locked: the next attempt creates afresh.
    SharedMemory creator;
    ASSERT_EQ (creator.createOrOpen (wideName.c_str(), kSize), SharedMemory::Outcome::created);
    // Only the name goes; the creator's mapping stays valid, so two segments now live side by
    // side.
    shm_unlink (posixName);
    SharedMemory second;
    EXPECT_EQ (second.createOrOpen (wideName.c_str(), kSize), SharedMemory::Outcome::created);
    EXPECT_NE (static_cast<char*> (creator.data()), static_cast<char*> (second.data()));
    creator.close();
    EXPECT_TRUE (nameExists()); // closing the unlinked one leaves the new one alone
}
} // namespace
} // namespace jx
