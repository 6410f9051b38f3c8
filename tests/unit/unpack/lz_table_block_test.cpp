// Tests of table blocks: the prelude, code-length runs, the keep bit, and where tables change.
#include <gtest/gtest.h>

#include "lz_test_streams.h"

namespace {

// Code lengths where main symbols get 9 bits and the other codes 6, written in tests with
// prelude symbols 9 and 6 (deltas from zero).
std::vector<uint8_t> NineAndSixLengths() {
    std::vector<uint8_t> lengths(CODE_LENGTHS_TOTAL, 6);
    std::fill(lengths.begin(), lengths.begin() + MAIN_SYMBOLS, 9);
    return lengths;
}

// Skewed lengths that differ from the flat set: literals 'a'..'d' short, long codes up to 15.
std::vector<uint8_t> SkewedLengths() {
    std::vector<uint8_t> lengths(CODE_LENGTHS_TOTAL, 0);
    lengths['a'] = 2;
    lengths['b'] = 3;
    lengths['c'] = 4;
    lengths['d'] = 5;
    for (int s = 0; s < 200; s++) {
        if (s < 'a' || s > 'd') lengths[s] = 13;  // 196 symbols of 13 bits fit below 2^13
    }
    for (int s = 200; s < MAIN_SYMBOLS; s++)
        lengths[s] = 15;
    for (int i = DISTANCE_LENGTHS_AT; i < CODE_LENGTHS_TOTAL; i++)
        lengths[i] = 7;
    return lengths;
}

}  // namespace

TEST(LzTableBlock, PreludeEscapeFormsAndLongPreludeCode) {
    // The prelude spelled out: symbols 6 and 9 get 2-bit codes, symbol 0 gets 15 bits through the
    // escape, the rest are zero through escape runs (the last one is cut at 20).
    BitWriter w;
    w.Put(0, 1);                 // LZ table block
    w.Put(0, 1);                 // no keep bit
    w.Put(15, 4), w.Put(0, 4);   // symbol 0: escape, Z = 0: length 15
    w.Put(15, 4), w.Put(3, 4);   // escape, Z = 3: symbols 1..5 are 0
    w.Put(2, 4);                 // symbol 6: length 2
    w.Put(0, 4), w.Put(0, 4);    // symbols 7, 8: 0
    w.Put(2, 4);                 // symbol 9: length 2
    w.Put(15, 4), w.Put(5, 4);   // symbols 10..16: 0
    w.Put(15, 4), w.Put(14, 4);  // 16 zeros asked for, symbols 17..19 remain
    // Canonical prelude code: symbol 6 = 00, symbol 9 = 01.
    LzCodes codes(NineAndSixLengths());
    for (int i = 0; i < CODE_LENGTHS_TOTAL; i++) {
        w.Put(i < MAIN_SYMBOLS ? 1 : 0, 2);  // length 9 (symbol 9) or 6 (symbol 6)
    }
    Expected e;
    for (uint8_t b : {'k', 'v', 'o'}) {
        codes.PutMain(w, b);
        e.Literal(b);
    }
    codes.PutMain(w, SYMBOL_SHORT_FIRST + 1);  // short slot 1: base 4, 2 bits
    w.Put(0, 2);                               // distance 5: before the data, zeros
    e.Literal(0), e.Literal(0);
    PutEntryEnd(w, codes);
    TestDecoder d;
    EXPECT_EQ(d.Decode(w.Bytes(), 100), e.bytes);
}

TEST(LzTableBlock, RunSymbolsAreCutAtTheEnd) {
    // Lengths sent with every run symbol; the flat prelude makes prelude symbol s the 5-bit s.
    std::vector<uint8_t> lengths;
    BitWriter w;
    w.Put(0, 2);  // LZ, no keep bit
    for (int i = 0; i < LENGTH_CODE_SYMBOLS; i++)
        w.Put(5, 4);  // prelude lengths: all 5
    auto delta = [&](int length) { w.Put(length, 5), lengths.push_back(length); };
    auto run = [&](int symbol, int bits, int field, int count, int value) {
        w.Put(symbol, 5), w.Put(field, bits);
        lengths.insert(lengths.end(), count, value);
    };
    delta(9);
    run(16, 3, 7, 10, 9);     // 16: repeat 3 + 7
    run(17, 7, 100, 111, 9);  // 17: repeat 11 + 100
    run(18, 3, 2, 5, 0);      // 18: 3 + 2 zeros (symbols 122..126 have no code)
    run(17, 7, 100, 111, 0);  // 17: repeats the previous length, 0, 11 + 100 times
    run(19, 7, 0, 11, 0);     // 19: 11 zeros
    while (lengths.size() < MAIN_SYMBOLS)
        delta(9);
    while (lengths.size() < DISTANCE_LENGTHS_AT + 30)
        delta(6);
    run(16, 3, 0, 3, 6);
    while (lengths.size() < 390)
        delta(6);
    run(19, 7, 127, 138, 0);  // 19: 138 zeros asked for, 14 are left
    lengths.resize(CODE_LENGTHS_TOTAL);
    LzCodes codes(lengths);
    Expected e;
    for (uint8_t b : {'r', 'u', 'n'})
        codes.PutMain(w, b), e.Literal(b);
    codes.PutMain(w, SYMBOL_LENGTH_FIRST + 5);  // length slot 5 (sent after the zero runs): 8
    codes.PutDistance(w, 0);                    // distance 1
    e.Copy(8, 1);
    PutEntryEnd(w, codes);
    TestDecoder d;
    EXPECT_EQ(d.Decode(w.Bytes(), 100), e.bytes);
}

TEST(LzTableBlock, RepeatAtFirstPositionIsDamaged) {
    // 16 and 17 repeat the previous length; at position 0 there is none. The table block fails
    // and the entry produces nothing.
    for (int symbol : {16, 17}) {
        BitWriter w;
        w.Put(0, 2);
        for (int i = 0; i < LENGTH_CODE_SYMBOLS; i++)
            w.Put(5, 4);
        w.Put(symbol, 5), w.Put(1, symbol == 16 ? 3 : 7);
        for (int i = 0; i < 100; i++)
            w.Put(9, 5);
        TestDecoder d;
        EXPECT_TRUE(d.Decode(w.Bytes(), 100).empty()) << symbol;
    }
}

TEST(LzTableBlock, NewTableWithKeepBitMidEntry) {
    LzCodes flat;
    LzCodes skewed(SkewedLengths());
    BitWriter w;
    Expected e;
    flat.PutTableBlock(w);
    flat.PutMain(w, 'x'), e.Literal('x');
    PutLongMatch(w, flat, 4, 1), e.Copy(4, 1);
    flat.PutMain(w, SYMBOL_BLOCK_END);
    w.Put(1, 1);                     // a new table block follows
    skewed.PutTableBlock(w, &flat);  // keep bit: deltas against the flat lengths
    for (uint8_t b :
         {uint8_t{'a'}, uint8_t{'b'}, uint8_t{'c'}, uint8_t{'d'}, uint8_t{'e'}, uint8_t{250}})
        skewed.PutMain(w, b), e.Literal(b);
    PutLongMatch(w, skewed, 7, 3), e.Copy(7, 3);
    skewed.PutMain(w, SYMBOL_BLOCK_END);
    w.Put(1, 1);  // another table block, absolute this time
    flat.PutTableBlock(w);
    flat.PutMain(w, 'y'), e.Literal('y');
    PutEntryEnd(w, flat);
    TestDecoder d;
    EXPECT_EQ(d.Decode(w.Bytes(), 100), e.bytes);
}

TEST(LzTableBlock, KeepBitZeroDeltaKeepsPreviousLengths) {
    // With the keep bit, delta 0 everywhere keeps the previous code; without it, delta 0 would
    // mean "no code" and the literal below could not be decoded.
    LzCodes skewed(SkewedLengths());
    BitWriter w;
    Expected e;
    skewed.PutTableBlock(w);
    skewed.PutMain(w, 'a'), e.Literal('a');
    skewed.PutMain(w, SYMBOL_BLOCK_END);
    w.Put(1, 1);
    skewed.PutTableBlock(w, &skewed);  // all deltas 0
    skewed.PutMain(w, 'b'), e.Literal('b');
    skewed.PutMain(w, SYMBOL_LENGTH_FIRST + 27);  // a 15-bit main code: length slot 27
    w.Put(0, 5);                                  // extra 0: length 224 + 3
    skewed.PutDistance(w, 0);                     // distance 1
    e.Copy(227, 1);
    PutEntryEnd(w, skewed);
    TestDecoder d;
    EXPECT_EQ(d.Decode(w.Bytes(), 1000), e.bytes);
}

TEST(LzTableBlock, SolidEntriesCarryTablesHistoryAndDistances) {
    LzCodes codes;
    TestDecoder d;
    Expected e;
    // Entry 1: literals and a match at distance 50; its end says the next entry has no table.
    BitWriter w1 = StreamWithLiterals(codes, PseudoRandomBytes(100, 1), e);
    PutLongMatch(w1, codes, 5, 50), e.Copy(5, 50);
    PutEntryEnd(w1, codes, false);
    ASSERT_EQ(d.Decode(w1.Bytes(), 105), e.bytes);

    // Entry 2 (solid): no table block; a recent-distance match reaches into entry 1's bytes.
    size_t before = e.bytes.size();
    BitWriter w2;
    codes.PutMain(w2, SYMBOL_RECENT_FIRST);  // recent slot 0: distance 50
    codes.PutLength(w2, 4);                  // length 6
    e.Copy(6, 50);
    codes.PutMain(w2, SYMBOL_REPEAT_LAST);  // last match of this entry: 6 at 50
    e.Copy(6, 50);
    PutEntryEnd(w2, codes, true);  // the next entry starts with a table block
    std::vector<uint8_t> entry2(e.bytes.begin() + static_cast<long>(before), e.bytes.end());
    EXPECT_EQ(d.Decode(w2.Bytes(), 12, true), entry2);

    // Entry 3 (solid) must start with a table block; it brings the skewed code.
    before = e.bytes.size();
    LzCodes skewed(SkewedLengths());
    BitWriter w3;
    skewed.PutTableBlock(w3);
    skewed.PutMain(w3, 'a'), e.Literal('a');
    PutLongMatch(w3, skewed, 3, 60), e.Copy(3, 60);
    PutEntryEnd(w3, skewed);
    std::vector<uint8_t> entry3(e.bytes.begin() + static_cast<long>(before), e.bytes.end());
    EXPECT_EQ(d.Decode(w3.Bytes(), 4, true), entry3);
}

TEST(LzTableBlock, PpmBlockHeaderEndsTheEntry) {
    LzCodes codes;
    // At the start of an entry: nothing is decoded.
    BitWriter w;
    w.Put(0x80 | 0x20 | 5, 8);  // table block with the PPM flag: PPM flags byte
    w.Put(7, 8);
    TestDecoder d;
    EXPECT_TRUE(d.Decode(w.Bytes(), 100).empty());

    // After a new-table mark: what came before is written.
    Expected e;
    BitWriter w2 = StreamWithLiterals(codes, {'p', 'q'}, e);
    codes.PutMain(w2, SYMBOL_BLOCK_END);
    w2.Put(1, 1);  // a new table block follows
    w2.AlignToByte();
    w2.Put(0xA5, 8);  // its header has the PPM flag
    TestDecoder d2;
    EXPECT_EQ(d2.Decode(w2.Bytes(), 100), e.bytes);
}
