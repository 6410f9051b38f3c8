// Tests of the LZ decoder on streams built field by field from the format's rules.
#include "unpack/lz_decoder.h"

#include <gtest/gtest.h>

#include "lz_test_streams.h"

TEST(LzDecoder, LiteralsThenEntryEnd) {
    LzCodes codes;
    Expected e;
    BitWriter w = StreamWithLiterals(codes, {'a', 'b', 'c', 0, 255}, e);
    PutEntryEnd(w, codes);
    codes.PutMain(w, 'x');  // after the entry end: never decoded
    TestDecoder d;
    EXPECT_EQ(d.Decode(w.Bytes(), 100), e.bytes);
}

TEST(LzDecoder, OnlyVersions29And36AreDecoded) {
    LzCodes codes;
    Expected e;
    BitWriter w = StreamWithLiterals(codes, {'q'}, e);
    PutEntryEnd(w, codes);
    for (int version : {20, 26, 37, 0}) {
        TestDecoder d;
        EXPECT_TRUE(d.Decode(w.Bytes(), 10, false, version).empty()) << version;
        EXPECT_EQ(d.Io().readCalls, 0) << version;
    }
    for (int version : {UNP_VERSION_29, UNP_VERSION_36}) {
        TestDecoder d;
        EXPECT_EQ(d.Decode(w.Bytes(), 10, false, version), e.bytes) << version;
    }
}

TEST(LzDecoder, LengthSlots) {
    // Every length-slot range: slot, extra bits sent, resulting length (distance 1, no bonus).
    struct Case {
        int slot;
        uint32_t extra;
        uint32_t length;
    } cases[] = {
        {0, 0, 3},   {7, 0, 10},   {8, 0, 11},   {8, 1, 12},    {11, 1, 18},   {12, 3, 22},
        {16, 7, 42}, {20, 15, 82}, {24, 0, 131}, {26, 17, 212}, {27, 31, 258},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        LzCodes codes;
        Expected e;
        BitWriter w = StreamWithLiterals(codes, {'z'}, e);
        codes.PutMain(w, SYMBOL_LENGTH_FIRST + c.slot);  // long match, length slot
        w.Put(c.extra, LENGTH_SLOT_TABLE.bits[c.slot]);  // length extra bits
        codes.PutDistance(w, 0);                         // distance slot 0: distance 1
        e.Copy(c.length, 1);
        PutEntryEnd(w, codes);
        TestDecoder d;
        EXPECT_EQ(d.Decode(w.Bytes(), 1000), e.bytes);
    }
}

TEST(LzDecoder, DistancesAndLengthBonus) {
    // Enough random history for the largest distances used here, then one long match per case;
    // the expected length includes the +1 at 0x2000 and the further +1 at 0x40000.
    struct Case {
        uint32_t distance;
        uint32_t sentLength;  // before the bonus
        uint32_t length;
    } cases[] = {
        {1, 5, 5},           {4, 3, 3},
        {9, 4, 4},           {33, 3, 3},
        {0x1FFF, 10, 10},    {0x2000, 10, 11},
        {0x3FFFF, 258, 259}, {0x40000, 258, 260},
        {0x2F0F1, 3, 4},     {WINDOW_SIZE - 5, 3, 5},
    };
    std::vector<uint8_t> history = PseudoRandomBytes(0x41000, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        LzCodes codes;
        Expected e;
        BitWriter w = StreamWithLiterals(codes, history, e);
        if (c.distance > e.bytes.size()) {
            // Past everything written: the window was cleared when it was set.
            e.bytes.resize(e.bytes.size() + c.length, 0);
        } else {
            e.Copy(c.length, c.distance);
        }
        PutLongMatch(w, codes, c.length, c.distance);
        ASSERT_EQ(c.sentLength + (c.distance >= 0x2000) + (c.distance >= 0x40000), c.length);
        PutEntryEnd(w, codes);
        TestDecoder d;
        EXPECT_EQ(d.Decode(w.Bytes(), 1 << 20), e.bytes);
    }
}

TEST(LzDecoder, ExplicitDistanceFields) {
    LzCodes codes;
    Expected e;
    BitWriter w = StreamWithLiterals(codes, PseudoRandomBytes(200, 3), e);
    codes.PutMain(w, SYMBOL_LENGTH_FIRST + 1);  // length slot 1: length 4
    codes.PutDistance(w, 5);                    // distance slot 5: base 6, 1 extra bit
    w.Put(1, 1);                                // distance = 6 + 1 + 1 = 8
    e.Copy(4, 8);
    codes.PutMain(w, SYMBOL_LENGTH_FIRST + 0);  // length 3
    codes.PutDistance(w, 12);                   // slot 12: base 64, 5 bits: 1 high + 4 low
    w.Put(1, 1);                                // high bit: 16
    codes.PutLowDistance(w, 9);                 // low four bits: 9
    e.Copy(3, 64 + 1 + 16 + 9);
    PutEntryEnd(w, codes);
    TestDecoder d;
    EXPECT_EQ(d.Decode(w.Bytes(), 1000), e.bytes);
}

TEST(LzDecoder, LowDistanceRepeatCoversSixteenLongMatches) {
    LzCodes codes;
    Expected e;
    BitWriter w = StreamWithLiterals(codes, PseudoRandomBytes(100, 11), e);
    auto slot10 = [&](int lowSymbol, uint32_t distance) {
        codes.PutMain(w, SYMBOL_LENGTH_FIRST + 0);  // length 3
        codes.PutDistance(w, 10);                   // slot 10: base 32, 4 bits, all low
        if (lowSymbol >= 0) codes.PutLowDistance(w, lowSymbol);
        e.Copy(3, distance);
    };
    slot10(5, 38);   // low 5: distance 32 + 1 + 5
    slot10(16, 38);  // repeat mark: reuses 5 and covers the next 15 long matches
    for (int i = 0; i < 15; i++) {
        if (i == 7) {
            codes.PutMain(w, SYMBOL_LENGTH_FIRST + 0);  // a match below slot 10 reads no low
            codes.PutDistance(w, 2);                    // code and does not use up a repeat
            e.Copy(3, 3);
        }
        slot10(-1, 38);  // no low-distance code in the stream
    }
    slot10(7, 40);  // the repeats are used up: the low code is read again
    PutEntryEnd(w, codes);
    TestDecoder d;
    EXPECT_EQ(d.Decode(w.Bytes(), 1000), e.bytes);
}

TEST(LzDecoder, RecentDistancesRepeatLastAndShortMatches) {
    LzCodes codes;
    Expected e;
    BitWriter w = StreamWithLiterals(codes, PseudoRandomBytes(300, 5), e);
    codes.PutMain(w, SYMBOL_REPEAT_LAST);             // before any match: nothing
    for (uint32_t distance : {10u, 20u, 30u, 40u}) {  // recent: 40 30 20 10
        PutLongMatch(w, codes, 3, distance);
        e.Copy(3, distance);
    }
    codes.PutMain(w, SYMBOL_RECENT_FIRST + 2);  // recent slot 2: distance 20; now 20 40 30 10
    codes.PutLength(w, 9);                      // length slot 9: base 10, 1 bit
    w.Put(1, 1);                                // length = 10 + 2 + 1
    e.Copy(13, 20);
    codes.PutMain(w, SYMBOL_RECENT_FIRST + 1);  // slot 1: 40; now 40 20 30 10
    codes.PutLength(w, 0);                      // length 2
    e.Copy(2, 40);
    codes.PutMain(w, SYMBOL_RECENT_FIRST + 3);  // slot 3: 10; now 10 40 20 30
    codes.PutLength(w, 1);                      // length 3
    e.Copy(3, 10);
    codes.PutMain(w, SYMBOL_REPEAT_LAST);  // length 3 at 10 again; recent unchanged
    e.Copy(3, 10);
    codes.PutMain(w, SYMBOL_RECENT_FIRST + 2);  // slot 2: 20; now 20 10 40 30
    codes.PutLength(w, 0);
    e.Copy(2, 20);
    codes.PutMain(w, SYMBOL_SHORT_FIRST + 7);  // short slot 7: base 192, 6 bits
    w.Put(63, 6);                              // distance 192 + 1 + 63 = 256, length 2
    e.Copy(2, 256);
    codes.PutMain(w, SYMBOL_SHORT_FIRST + 0);  // short slot 0: base 0, 2 bits
    w.Put(2, 2);                               // distance 3; now 3 256 20 10
    e.Copy(2, 3);
    codes.PutMain(w, SYMBOL_RECENT_FIRST + 3);  // slot 3: 10
    codes.PutLength(w, 0);
    e.Copy(2, 10);
    codes.PutMain(w, SYMBOL_RECENT_FIRST + 2);  // slot 2 after the move: 256
    codes.PutLength(w, 0);
    e.Copy(2, 256);
    codes.PutMain(w, SYMBOL_REPEAT_LAST);  // the last match: 2 at 256
    e.Copy(2, 256);
    PutEntryEnd(w, codes);
    TestDecoder d;
    EXPECT_EQ(d.Decode(w.Bytes(), 1000), e.bytes);
}

TEST(LzDecoder, ShortDistanceSlots) {
    // Each short slot with its largest extra value: distance = base + 1 + extra.
    const uint32_t expectedDistance[SHORT_DISTANCE_SLOTS] = {4, 8, 16, 32, 64, 128, 192, 256};
    LzCodes codes;
    Expected e;
    BitWriter w = StreamWithLiterals(codes, PseudoRandomBytes(300, 9), e);
    for (int k = 0; k < SHORT_DISTANCE_SLOTS; k++) {
        codes.PutMain(w, SYMBOL_SHORT_FIRST + k);
        int bits = SHORT_DISTANCE_TABLE.bits[k];
        w.Put((1u << bits) - 1, bits);
        e.Copy(2, expectedDistance[k]);
    }
    PutEntryEnd(w, codes);
    TestDecoder d;
    EXPECT_EQ(d.Decode(w.Bytes(), 1000), e.bytes);
}
