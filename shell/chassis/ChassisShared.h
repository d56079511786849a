#pragma once

// Access to fields of the mapped segment. Other processes write the same bytes at any time,
// so every access is a relaxed atomic (a plain load or store on the machine); the ring's
// sequence counters and lastRingEntry add the ordering the ring protocol needs.

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace jx::chassis
{
template <typename T>
T load (const T& field, std::memory_order order = std::memory_order_relaxed) noexcept
{
    return std::atomic_ref<T> (const_cast<T&> (field)).load (order);
}

template <typename T>
void store (T& field, T value, std::memory_order order = std::memory_order_relaxed) noexcept
{
    std::atomic_ref<T> (field).store (value, order);
}

inline bool compareAndSwap (uint32_t& field, uint32_t expected, uint32_t desired) noexcept
{
    return std::atomic_ref<uint32_t> (field).compare_exchange_strong (expected, desired, std::memory_order_acq_rel,
                                                                      std::memory_order_relaxed);
}

inline uint32_t increment (uint32_t& field, std::memory_order order) noexcept
{
    return std::atomic_ref<uint32_t> (field).fetch_add (1, order) + 1;
}

inline void copyIn (char* sharedDestination, const char* source, size_t count) noexcept
{
    for (size_t i = 0; i < count; ++i)
        store (sharedDestination[i], source[i]);
}

inline bool equalsShared (const char* sharedText, const char* text, size_t count) noexcept
{
    for (size_t i = 0; i < count; ++i)
        if (load (sharedText[i]) != text[i])
            return false;
    return true;
}
} // namespace jx::chassis
