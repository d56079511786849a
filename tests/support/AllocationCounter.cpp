/*
 * Counts the heap allocations a thread makes while an AllocationCounter lives on it. The replaced
 * malloc family and operator new report each call, then forward to glibc's own entry points; the
 * constructor zeroes and arms the count, the destructor disarms it.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
// Per thread, so other threads' allocations stay out and no locking is needed.
thread_local bool armed = false;
thread_local long allocations = 0;

void noteAllocation() noexcept
{
    if (armed)
        ++allocations;
}
} // namespace

extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);

void* malloc (size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* pointer, size_t size)
{
    noteAllocation();
    return __libc_realloc (pointer, size);
}
}

void* operator new (std::size_t size)
{
    noteAllocation();

    // Calling __libc_malloc directly avoids counting one new twice. A size of 0 becomes 1 because
    // new must not return null.
    if (auto* p = __libc_malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    return operator new (size);
}

// Memory from new is glibc's, so free is its match; releases are not counted.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

namespace jx::test
{
AllocationCounter::AllocationCounter()
{
    allocations = 0;
    armed = true;
}

AllocationCounter::~AllocationCounter()
{
    armed = false;
}

long AllocationCounter::count() const
{
    return allocations;
}
} // namespace jx::test
