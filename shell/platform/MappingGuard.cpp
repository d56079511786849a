/*
 * Lets the process survive a SIGBUS from a guarded memory mapping, as when the file behind it is
 * truncated. guardMapping records the range in a fixed table and installs the signal handler once.
 * On a fault the handler looks up the range holding the address, lays zeroed private pages over it
 * and marks it revoked. The interrupted access then repeats and succeeds, and the owner learns of
 * the loss by polling isMappingRevoked. Faults outside the table go to the handler that was
 * installed before.
 */
#include "shell/platform/MappingGuard.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <sys/mman.h>

namespace jx::platform
{
namespace
{
    // Every unit and rack instance of every plug-in in the process holds at most one mapping.
    constexpr int kGuardCount = 256;

    struct GuardedRange
    {
        // A nonzero start makes the slot visible to the handler; taken only reserves it for one
        // owner.
        std::atomic<uintptr_t> start { 0 };
        std::atomic<size_t> size { 0 };
        std::atomic<bool> revoked { false };
        std::atomic<bool> taken { false };
    };

    GuardedRange guards[kGuardCount];
    struct sigaction previousAction {};
    std::once_flag handlerInstalled;

    // An atomic built on a lock could deadlock if the signal interrupted the thread holding it.
    static_assert (std::atomic<uintptr_t>::is_always_lock_free && std::atomic<size_t>::is_always_lock_free,
                   "the signal handler reads these");

    bool replaceWithPrivatePages (GuardedRange& range) noexcept
    {
        const auto start = range.start.load (std::memory_order_acquire);
        const auto size = range.size.load (std::memory_order_acquire);

        if (start == 0)
            return false;

        // MAP_FIXED swaps the pages at the same address, so the owner's pointers stay valid, but
        // later writes are no longer shared. The start must be page-aligned or the call fails.
        void* replaced = mmap (reinterpret_cast<void*> (start), size, PROT_READ | PROT_WRITE,
                               MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);

        if (replaced == MAP_FAILED)
            return false;

        range.revoked.store (true, std::memory_order_release);
        return true;
    }

    void passOn (int signal, siginfo_t* info, void* context) noexcept
    {
        if ((previousAction.sa_flags & SA_SIGINFO) != 0 && previousAction.sa_sigaction != nullptr)
        {
            previousAction.sa_sigaction (signal, info, context);
            return;
        }

        if (previousAction.sa_handler != SIG_DFL && previousAction.sa_handler != SIG_IGN
            && previousAction.sa_handler != nullptr)
        {
            previousAction.sa_handler (signal);
            return;
        }

        // Nobody else handles it: the default action, when the faulting access repeats.
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset (&fallback.sa_mask);
        sigaction (SIGBUS, &fallback, nullptr);
    }

    void onBusError (int signal, siginfo_t* info, void* context) noexcept
    {
        const auto address = reinterpret_cast<uintptr_t> (info->si_addr);

        for (auto& range : guards)
        {
            const auto start = range.start.load (std::memory_order_acquire);

            // Comparing the offset avoids overflow in start + size: start 4096 with size 8192
            // covers 4096 to 12287.
            if (start != 0 && address >= start && address - start < range.size.load (std::memory_order_acquire))
            {
                if (replaceWithPrivatePages (range))
                    return;
                break;
            }
        }

        passOn (signal, info, context);
    }

    void installHandler() noexcept
    {
        struct sigaction action {};
        action.sa_sigaction = onBusError;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset (&action.sa_mask);
        sigaction (SIGBUS, &action, &previousAction);
    }
} // namespace

int guardMapping (void* start, size_t size) noexcept
{
    if (start == nullptr || size == 0)
        return -1;

    std::call_once (handlerInstalled, installHandler);

    for (int index = 0; index < kGuardCount; ++index)
    {
        auto& range = guards[index];
        bool expected = false;

        if (! range.taken.compare_exchange_strong (expected, true, std::memory_order_acq_rel))
            continue;

        // The start is stored last because it publishes the slot: a handler that sees it also sees
        // the size.
        range.revoked.store (false, std::memory_order_relaxed);
        range.size.store (size, std::memory_order_release);
        range.start.store (reinterpret_cast<uintptr_t> (start), std::memory_order_release);
        return index;
    }

    // With every slot taken the mapping stays unguarded, and isMappingRevoked (-1) answers false.
    return -1;
}

void releaseMappingGuard (int guard) noexcept
{
    if (guard < 0 || guard >= kGuardCount)
        return;

    auto& range = guards[guard];
    // Clearing the start first stops the handler matching this range; taken goes last so no new
    // owner claims a half-cleared slot.
    range.start.store (0, std::memory_order_release);
    range.size.store (0, std::memory_order_release);
    range.taken.store (false, std::memory_order_release);
}

bool isMappingRevoked (int guard) noexcept
{
    return guard >= 0 && guard < kGuardCount && guards[guard].revoked.load (std::memory_order_acquire);
}
} // namespace jx::platform
