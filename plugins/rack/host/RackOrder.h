#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

namespace jx::rack
{
inline constexpr int kOrderPositions = 8;
inline constexpr size_t kTypeNameBytes = 16;

using TypeName = std::array<char, kTypeNameBytes>;
using RackOrder = std::array<int32_t, kOrderPositions>;

/** What the order maintenance needs to know about one slot. */
struct SlotPresence
{
    bool used = false;     // held now, or ever claimed (its type name stays)
    TypeName typeName {};
};

/** One remembered unit type name per rack position, restored from the plug-in state. */
using RememberedNames = std::array<TypeName, kOrderPositions>;

/** Puts every used slot that has no position at its remembered position (when `remembered` is
    given) or at the first free one, and empties positions whose slot is no longer used.
    Slots are placed in slot order. A remembered name is used up once its position is taken.
    Entries outside 0..7 count as empty. */
void placeSlots (RackOrder& order, const std::array<SlotPresence, kOrderPositions>& slots,
                 RememberedNames* remembered) noexcept;

/** Swaps the positions `position` and `position + delta` when both lie in 0..7. */
bool swapPositions (RackOrder& order, int position, int delta) noexcept;

/** A name cut to 15 bytes plus a terminating zero. */
TypeName typeNameFrom (const std::string& text) noexcept;

/** The eight layout fields of a `slotLayout` text, split at every "|" that is not escaped (a
    backslash before "|" or before another backslash makes that character part of the name);
    missing fields are empty and fields past the eighth are ignored. */
std::array<std::string, kOrderPositions> splitLayout (const std::string& text);

/** The eight fields joined by "|", with every "|" and backslash inside them escaped by a backslash. */
std::string joinLayout (const std::array<std::string, kOrderPositions>& fields);

/**
    Moves asked for on the message thread, applied on the audio thread. A single-producer,
    single-consumer ring: the editor's native pushes, processBlock pops; nothing waits. Moves that
    find the ring full are dropped (a user cannot click that fast).
*/
class PendingMoves
{
public:
    struct Move
    {
        int position = 0;
        int delta = 0;
    };

    bool push (Move move) noexcept;
    bool pop (Move& move) noexcept;

private:
    static constexpr uint32_t capacity = 32;
    std::array<Move, capacity> moves {};
    std::atomic<uint32_t> writeIndex { 0 }, readIndex { 0 };
};
} // namespace jx::rack
