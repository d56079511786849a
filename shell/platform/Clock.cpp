/*
 * Reads the machine's monotonic time and the process id.
 */
#include "shell/platform/Clock.h"

#include <ctime>
#include <unistd.h>

namespace jx::platform
{
int64_t tickMilliseconds() noexcept
{
    timespec now {};
    // The fallback clock stands still during suspend.
    if (clock_gettime (CLOCK_BOOTTIME, &now) != 0)
        clock_gettime (CLOCK_MONOTONIC, &now);
    // 12 s and 345678901 ns give 12345.
    return int64_t (now.tv_sec) * 1000 + int64_t (now.tv_nsec / 1000000);
}

uint32_t currentProcessId() noexcept
{
    return uint32_t (getpid());
}
} // namespace jx::platform
