/*
 * Checks how a fixed-size name field becomes text: reading stops at a zero byte or the field's
 * end, and only complete, valid UTF-8 is kept.
 */
#include "plugins/rack/host/SlotText.h"

#include <gtest/gtest.h>

using namespace jx::rack;

using jx::rack::readSlotText;

TEST (SlotText, StopsAtZeroOrFieldEnd)
{
    const char shortName[16] = "JX FET";
    EXPECT_EQ (readSlotText (shortName, 16), "JX FET");

    // Sixteen characters without a terminator: no byte beyond the field is read.
    const char full[18] = "ABCDEFGHIJKLMNOPQ";
    EXPECT_EQ (readSlotText (full, 16), "ABCDEFGHIJKLMNOP");
}

TEST (SlotText, SequenceCutAtTheFieldEndIsTrimmed)
{
    // "Drums " + U+00E9 (2 bytes) repeated, cut inside the last sequence.
    char field[8] = { 'a', 'b', 'c', 'd', 'e', 'f', '\xc3', '\xa9' };
    EXPECT_EQ (readSlotText (field, 8), "abcdef\xc3\xa9");
    // Seven bytes cut off \xa9, and the lone \xc3 is dropped with it.
    EXPECT_EQ (readSlotText (field, 7), "abcdef");

    const char euro[6] = { 'x', 'y', 'z', '\xe2', '\x82', '\xac' };
    EXPECT_EQ (readSlotText (euro, 5), "xyz");
    EXPECT_EQ (readSlotText (euro, 6), "xyz\xe2\x82\xac");
}

TEST (SlotText, InvalidBytesAndControlsAreDropped)
{
    // The literal is split because a hex escape swallows the hex digits after it: \xff followed
    // directly by b would be a single escape.
    const char garbage[] = "a\xff" "b\x80" "c\x01" "d\xc0\xaf" "e\xed\xa0\x80" "f";
    EXPECT_EQ (readSlotText (garbage, sizeof (garbage)), "abcdef");
    EXPECT_EQ (readSlotText (nullptr, 16), "");
}
