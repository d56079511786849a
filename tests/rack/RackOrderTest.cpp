/*
 * Checks the rules for where units sit in a rack, using plain arrays and no shared segment. An
 * order holds one slot index per position, with -1 for an empty one. Occupied slots are placed
 * into it, neighbours are swapped, and names become a line of text and back, so that a saved
 * layout can steer a later placement. Requested moves wait in a queue of limited size.
 */
#include "plugins/rack/host/RackOrder.h"

#include <gtest/gtest.h>

using namespace jx::rack;

namespace
{
SlotPresence present (const char* name, bool held = true)
{
    return { held || name[0] != 0, typeNameFrom (name) };
}

// Zero is a valid slot index, so an empty order has to be filled with -1; zeros would read as slot
// 0 in every position.
RackOrder emptyOrder()
{
    RackOrder order;
    order.fill (-1);
    return order;
}
} // namespace

TEST (RackOrder, UsedSlotsFillFreePositionsInSlotOrder)
{
    std::array<SlotPresence, kOrderPositions> slots {};
    slots[3] = present ("JX FET");
    slots[1] = present ("JX Opto");

    auto order = emptyOrder();
    placeSlots (order, slots, nullptr);
    EXPECT_EQ (order, (RackOrder { 1, 3, -1, -1, -1, -1, -1, -1 }));

    // A placed slot keeps its position; a slot no longer used leaves it.
    slots[1] = {};
    slots[6] = present ("JX Mu");
    placeSlots (order, slots, nullptr);
    EXPECT_EQ (order, (RackOrder { 6, 3, -1, -1, -1, -1, -1, -1 }));
}

TEST (RackOrder, RememberedNamesWinOverFirstFree)
{
    RememberedNames remembered {};
    remembered[0] = typeNameFrom ("JX FET");
    remembered[2] = typeNameFrom ("JX Opto");

    std::array<SlotPresence, kOrderPositions> slots {};
    slots[0] = present ("JX Opto");
    slots[1] = present ("JX Mu");
    slots[2] = present ("JX FET");
    slots[5] = present ("JX FET");

    auto order = emptyOrder();
    placeSlots (order, slots, &remembered);
    // Slot 1 is scanned before slot 2, yet the Mu does not get position 0, which is remembered for
    // the FET. The second FET, in slot 5, finds its name already used up and takes the next free
    // position, 3.
    EXPECT_EQ (order, (RackOrder { 2, 1, 0, 5, -1, -1, -1, -1 }));
    // Used up: both remembered positions are taken.
    EXPECT_EQ (remembered[0][0], 0);
    EXPECT_EQ (remembered[2][0], 0);
}

TEST (RackOrder, GarbageEntriesCountAsEmpty)
{
    std::array<SlotPresence, kOrderPositions> slots {};
    slots[0] = present ("JX FET");
    RackOrder order { 99, -7, 12345, -1, -1, -1, -1, -1 };
    placeSlots (order, slots, nullptr);
    // Had 99, -7 and 12345 counted as occupied, slot 0 would have landed at position 3.
    EXPECT_EQ (order[0], 0);
}

TEST (RackOrder, SwapsOnlyWithinTheRack)
{
    RackOrder order { 0, 1, 2, 3, 4, 5, 6, 7 };
    const auto original = order;

    EXPECT_FALSE (swapPositions (order, 0, -1));
    EXPECT_FALSE (swapPositions (order, 7, 1));
    EXPECT_FALSE (swapPositions (order, -1, 1));
    // 3 + 2147483647 does not fit in a 32-bit int, so the range check must not depend on that sum.
    EXPECT_FALSE (swapPositions (order, 3, 2147483647));
    EXPECT_EQ (order, original);

    EXPECT_TRUE (swapPositions (order, 2, 1));
    EXPECT_EQ (order, (RackOrder { 0, 1, 3, 2, 4, 5, 6, 7 }));
}

TEST (RackOrder, LayoutTextRoundTrip)
{
    const auto fields = splitLayout ("JX FET||JX Opto|||||");
    EXPECT_EQ (fields[0], "JX FET");
    EXPECT_EQ (fields[1], "");
    EXPECT_EQ (fields[2], "JX Opto");
    EXPECT_EQ (joinLayout (fields), "JX FET||JX Opto|||||");

    const auto extra = splitLayout ("a|b|c|d|e|f|g|h|i|j");
    EXPECT_EQ (extra[7], "h");
    EXPECT_EQ (splitLayout ("only")[0], "only");

    // Names holding the separator or the escape keep every later slot in place.
    const std::array<std::string, 8> awkward { "JX|FET", "", "a\\b", "|", "\\", "end\\|", "x", "" };
    const auto joined = joinLayout (awkward);
    // A backslash goes before each separator or backslash inside a name, so the last two
    // characters of end\| become four.
    EXPECT_EQ (joined, "JX\\|FET||a\\\\b|\\||\\\\|end\\\\\\||x|");
    EXPECT_EQ (splitLayout (joined), awkward);

    // Layouts saved before names were escaped read as they always did.
    EXPECT_EQ (splitLayout ("C:\\rack|JX FET")[0], "C:\\rack");

    const auto cut = typeNameFrom ("A name far longer than fifteen");
    EXPECT_EQ (std::string (cut.data()), "A name far long");
}

TEST (RackOrder, PendingMovesArriveInOrderAndOverflowIsDropped)
{
    PendingMoves moves;
    for (int i = 0; i < 40; ++i)
        moves.push ({ i, 1 });

    PendingMoves::Move move;
    int count = 0;
    while (moves.pop (move))
        EXPECT_EQ (move.position, count++);
    // The first 32 moves are kept; 32 to 39 found the queue full.
    EXPECT_EQ (count, 32);
}
