#pragma once

#include <cstddef>

namespace jx::platform
{
// A shared mapping that another process can shrink (ftruncate) would make the next access to
// the lost pages raise SIGBUS and take the whole host down. A guarded mapping instead has its
// pages swapped for private zero-filled ones on the first such fault: the access completes, the
// zeroed contents stop validating and the owner sees the guard revoked and lets the mapping go.
// The handler is installed once per process and passes faults outside guarded ranges on to
// whatever handler was there before.

// Registers a mapping; returns a guard number, or -1 when every guard is taken.
int guardMapping (void* start, size_t size) noexcept;

// Before the mapping is unmapped.
void releaseMappingGuard (int guard) noexcept;

// True once the mapping's pages were lost and replaced by private ones.
bool isMappingRevoked (int guard) noexcept;
} // namespace jx::platform
