#pragma once

namespace jx::test
{
/**
    Counts the allocations the calling thread makes while it lives: global operator new and the C
    allocation functions (the framework's heap blocks use those). Only programs that link
    jx_allocation_counter have it, since it replaces the global allocation functions, which the
    sanitizers' own allocators do not allow.
*/
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    long count() const;
};
} // namespace jx::test
