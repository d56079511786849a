/*
 * Keeps the map from rack positions to slot numbers, its text form for the plug-in state, and the
 * queue of moves the user asks for. placeSlots and swapPositions work on a copy that the caller
 * loads and writes back, so neither touches shared memory. splitLayout undoes joinLayout, and
 * typeNameFrom makes a field comparable with the name in a slot.
 */
#include "RackOrder.h"

#include <cstring>

namespace jx::rack
{
namespace
{
    // All 16 bytes count, including those after the terminator, so names need the same zero
    // padding to match.
    bool sameName (const TypeName& a, const TypeName& b) noexcept
    {
        return std::memcmp (a.data(), b.data(), kTypeNameBytes) == 0;
    }

    bool isEmpty (int32_t entry) noexcept
    {
        return entry < 0 || entry >= kOrderPositions;
    }
} // namespace

// Example: slots 0 (A) and 1 (B) are unplaced, the order is empty and position 0 is remembered for
// B. The first pass skips A and puts B at 0; the second puts A at 1, the first free position. A
// single pass would have given A position 0.
void placeSlots (RackOrder& order, const std::array<SlotPresence, kOrderPositions>& slots,
                 RememberedNames* remembered) noexcept
{
    // Slots with a remembered position go first, so a unit without one cannot take the
    // position remembered for another unit that merely has a higher slot number.
    for (const bool rememberedOnly : { true, false })
    {
        if (rememberedOnly && remembered == nullptr)
            continue;

        for (int s = 0; s < kOrderPositions; ++s)
        {
            const auto& slot = slots[(size_t) s];
            int placed = -1, firstFree = -1, rememberedAt = -1;

            for (int k = 0; k < kOrderPositions; ++k)
            {
                const auto entry = order[(size_t) k];

                if (entry == s && placed < 0)
                    placed = k;

                if (! isEmpty (entry))
                    continue;

                if (firstFree < 0)
                    firstFree = k;

                if (remembered != nullptr && rememberedAt < 0)
                {
                    const auto& name = (*remembered)[(size_t) k];
                    if (name[0] != 0 && sameName (name, slot.typeName))
                        rememberedAt = k;
                }
            }

            if (slot.used && placed < 0)
            {
                const auto target = rememberedAt >= 0 ? rememberedAt : (rememberedOnly ? -1 : firstFree);

                if (target >= 0)
                {
                    order[(size_t) target] = s;

                    // A spent name must not draw another unit here if the position empties later.
                    if (target == rememberedAt)
                        (*remembered)[(size_t) target].fill (0);
                }
            }
            else if (! slot.used && placed >= 0)
            {
                order[(size_t) placed] = -1;
            }
        }
    }
}

bool swapPositions (RackOrder& order, int position, int delta) noexcept
{
    // Widened to 64 bits because the page may send large values whose int sum would overflow.
    // Position 3 with delta -2 exchanges 3 and 1; position 2 stays put.
    const auto other = (int64_t) position + delta;

    if (position < 0 || position >= kOrderPositions || other < 0 || other >= kOrderPositions || delta == 0)
        return false;

    std::swap (order[(size_t) position], order[(size_t) other]);
    return true;
}

TypeName typeNameFrom (const std::string& text) noexcept
{
    TypeName name {};
    std::memcpy (name.data(), text.data(), std::min (text.size(), kTypeNameBytes - 1));
    return name;
}

std::array<std::string, kOrderPositions> splitLayout (const std::string& text)
{
    std::array<std::string, kOrderPositions> fields;
    size_t field = 0;

    for (size_t i = 0; i < text.size() && field < fields.size(); ++i)
    {
        const char c = text[i];
        // The text EQ\|2|Comp gives the fields EQ|2 and Comp, since an escaped separator does not
        // end the field.
        const bool escapes = c == '\\' && i + 1 < text.size() && (text[i + 1] == '|' || text[i + 1] == '\\');

        if (escapes)
            fields[field] += text[++i];
        else if (c == '|')
            ++field;
        else
            fields[field] += c; // a lone backslash, as earlier builds wrote it, stays as it is
    }

    return fields;
}

std::string joinLayout (const std::array<std::string, kOrderPositions>& fields)
{
    std::string text;

    for (int i = 0; i < kOrderPositions; ++i)
    {
        if (i > 0)
            text += '|';

        // A peer's type name may hold the separator; escaped, it cannot shift later fields.
        for (const char c : fields[(size_t) i])
        {
            if (c == '|' || c == '\\')
                text += '\\';
            text += c;
        }
    }

    return text;
}

bool PendingMoves::push (Move move) noexcept
{
    const auto write = writeIndex.load (std::memory_order_relaxed);

    // The counters run freely and are reduced only for indexing. Unsigned subtraction stays right
    // across the wrap, and 32 divides 2^32, so entries stay in sequence: write 3 with read
    // 4294967295 means 4 queued.
    if (write - readIndex.load (std::memory_order_acquire) >= capacity)
        return false;

    moves[write % capacity] = move;
    // Published after the entry is written, so pop's acquire load sees the whole move.
    writeIndex.store (write + 1, std::memory_order_release);
    return true;
}

bool PendingMoves::pop (Move& move) noexcept
{
    const auto read = readIndex.load (std::memory_order_relaxed);

    if (read == writeIndex.load (std::memory_order_acquire))
        return false;

    move = moves[read % capacity];
    // Advanced only after the copy, since push may reuse the entry at once.
    readIndex.store (read + 1, std::memory_order_release);
    return true;
}
} // namespace jx::rack
