#pragma once

#include <cstddef>
#include <cstdint>

namespace jx::platform
{
// Large enough for any name the kernel accepts (NAME_MAX plus the leading slash).
inline constexpr size_t kSharedMemoryNameCapacity = 257;

// Maps a kernel-object name such as "Local\GravelhornChassis.v3.ch2" to a POSIX shared-memory
// name private to one user: "/jx.u<uid>." followed by the name with every character outside
// [A-Za-z0-9._-] written as "%XX" (two upper-case hex digits) or, above 0xFF, "%U" and eight hex
// digits. "%" is never kept as itself, so two different names never map to the same result and
// no "/" or other path character reaches shm_open. Returns false (and an empty text) when the
// result does not fit the capacity or the kernel's name limit.
bool makeSharedMemoryName (const wchar_t* name, char* out, size_t capacity, uint32_t userId) noexcept;

// The same for the calling process's effective user.
bool makeSharedMemoryName (const wchar_t* name, char* out, size_t capacity) noexcept;
} // namespace jx::platform
