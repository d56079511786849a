#pragma once

#include <cstdint>

namespace jx::platform
{
// Milliseconds of one monotonic clock that every process of the machine shares (it keeps
// counting through suspend), so heartbeats written by one process can be judged by another.
int64_t tickMilliseconds() noexcept;

uint32_t currentProcessId() noexcept;
} // namespace jx::platform
