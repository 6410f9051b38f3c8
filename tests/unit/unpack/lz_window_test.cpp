// Tests of the window and the input side: wrapping, the unpacked-size cut, the flush margin,
// short reads, failed reads, filter records, and hostile input.
#include <gtest/gtest.h>

#include "lz_test_streams.h"
#include "unpack/filter_record.h"

namespace {

constexpr uint32_t PERIOD = 300;

// PERIOD random literals, then matches at distance PERIOD until `total` bytes exist: the output
// repeats with that period, and the long copies run through the window end.
BitWriter PeriodicStream(const LzCodes& codes, size_t total, Expected& e) {
    BitWriter w = StreamWithLiterals(codes, PseudoRandomBytes(PERIOD, 77), e);
    while (e.bytes.size() < total) {
        uint32_t length = static_cast<uint32_t>(std::min<size_t>(258, total - e.bytes.size()));
        if (length < 3) {
            codes.PutMain(w, e.bytes[e.bytes.size() - PERIOD]),
                e.Literal(e.bytes[e.bytes.size() - PERIOD]);
            continue;
        }
        PutLongMatch(w, codes, length, PERIOD);
        e.Copy(length, PERIOD);
    }
    return w;
}

}  // namespace

TEST(LzWindow, WrapsAroundAndCutsAtTheUnpackedSize) {
    LzCodes codes;
    Expected e;
    const size_t total = WINDOW_SIZE + WINDOW_SIZE / 3;
    BitWriter w = PeriodicStream(codes, total, e);
    PutEntryEnd(w, codes);
    struct Case {
        int64_t unpackedSize;
        int chunk;  // largest piece readPacked hands out
    } cases[] = {
        {static_cast<int64_t>(total), 1 << 30},
        {static_cast<int64_t>(total), 16},           // a refill for every 16 bytes
        {static_cast<int64_t>(total) + 1000, 4000},  // the stream ends first
        {WINDOW_SIZE + 12345, 1 << 30},              // cut within the second window cycle
        {777, 1000},                                 // cut long before the first flush
        {0, 1 << 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unpackedSize);
        TestDecoder d;
        std::vector<uint8_t> out =
            d.Decode(w.Bytes(), c.unpackedSize, false, UNP_VERSION_29, c.chunk);
        size_t want = std::min<size_t>(total, static_cast<size_t>(c.unpackedSize));
        ASSERT_EQ(out.size(), want);
        EXPECT_TRUE(std::equal(out.begin(), out.end(), e.bytes.begin()));
    }
}

TEST(LzWindow, LiteralsAndMatchesRunAcrossTheWindowEnd) {
    // The loop takes literals in pairs: the second of a pair, or the match after a literal, may
    // fall on the window end and must wrap to its start.
    for (size_t before : {WINDOW_SIZE - 1, WINDOW_SIZE - 2, WINDOW_SIZE - 3}) {
        SCOPED_TRACE(before);
        LzCodes codes;
        Expected e;
        BitWriter w = PeriodicStream(codes, before, e);
        ASSERT_EQ(e.bytes.size(), before);
        for (int i = 0; i < 5; i++) {
            codes.PutMain(w, 0x30 + i);
            e.Literal(static_cast<uint8_t>(0x30 + i));
        }
        PutLongMatch(w, codes, 20, PERIOD);
        e.Copy(20, PERIOD);
        codes.PutMain(w, 0x41);
        e.Literal(0x41);
        PutLongMatch(w, codes, 9, 7);
        e.Copy(9, 7);
        PutEntryEnd(w, codes);
        TestDecoder d;
        std::vector<uint8_t> out = d.Decode(w.Bytes(), static_cast<int64_t>(e.bytes.size()));
        ASSERT_EQ(out.size(), e.bytes.size());
        EXPECT_TRUE(out == e.bytes);
    }
}

TEST(LzWindow, MatchEndingAtTheUnflushedBytesDoesNotLoseTheWindow) {
    // Regression: with a flush margin equal to the longest match (260), a 260-byte match that
    // starts with exactly 260 free bytes ends on the first unflushed byte; the full window then
    // looks empty and a whole window of output is lost. Reach that state: WINDOW_SIZE - 260
    // bytes, then a 260-byte match (distance >= 0x40000 earns the +2), then more bytes.
    LzCodes codes;
    Expected e;
    BitWriter w = PeriodicStream(codes, WINDOW_SIZE - 260, e);
    ASSERT_EQ(e.bytes.size(), WINDOW_SIZE - 260);
    const uint32_t farDistance = PERIOD * 874;  // 262,200: a multiple of the period past 0x40000
    PutLongMatch(w, codes, 260, farDistance);
    e.Copy(260, farDistance);
    for (int i = 0; i < 1000; i++) {
        PutLongMatch(w, codes, 3, PERIOD);
        e.Copy(3, PERIOD);
    }
    PutEntryEnd(w, codes);
    TestDecoder d;
    std::vector<uint8_t> out = d.Decode(w.Bytes(), static_cast<int64_t>(e.bytes.size()));
    ASSERT_EQ(out.size(), e.bytes.size());
    EXPECT_TRUE(out == e.bytes);
}

TEST(LzWindow, MatchCopiesAgreeWithByteWiseCopies) {
    // Every short distance with lengths around the 8- and 16-byte pieces of the copy (a long
    // match's rest after its 16-byte steps from none to 15 bytes), then, in the second
    // window cycle, sources just ahead of the write position (distances up to the whole window),
    // each after a match whose copy must not have touched the bytes past its end, and followed by
    // a literal and matches that overwrite the source's bytes: the copy must have read them first.
    LzCodes codes;
    Expected e;
    BitWriter w = StreamWithLiterals(codes, PseudoRandomBytes(64, 5), e);
    for (uint32_t distance = 1; distance <= 20; distance++) {
        for (uint32_t length : {3u, 4u, 7u, 8u, 9u, 15u, 16u, 17u, 24u, 31u, 32u, 33u, 40u, 48u}) {
            PutLongMatch(w, codes, length, distance);
            e.Copy(length, distance);
            codes.PutMain(w, static_cast<int>(distance));
            e.Literal(static_cast<uint8_t>(distance));
        }
    }
    while (e.bytes.size() < WINDOW_SIZE + 1000) {
        PutLongMatch(w, codes, 258, PERIOD);
        e.Copy(258, PERIOD);
    }
    for (uint32_t ahead : {0u, 1u, 2u, 3u, 5u, 7u, 8u, 9u, 12u, 15u, 16u, 300u, 5000u, 20000u}) {
        for (uint32_t length : {5u, 9u, 17u, 33u}) {  // 5: the shortest at these distances
            PutLongMatch(w, codes, 5, 777);
            e.Copy(5, 777);
            PutLongMatch(w, codes, length, WINDOW_SIZE - ahead);
            e.Copy(length, WINDOW_SIZE - ahead);
            const size_t farEnd = e.bytes.size();
            codes.PutMain(w, 0xA5);
            e.Literal(0xA5);
            while (e.bytes.size() < farEnd + ahead + 20) {
                PutLongMatch(w, codes, 40, 777);
                e.Copy(40, 777);
            }
        }
    }
    PutEntryEnd(w, codes);
    TestDecoder d;
    std::vector<uint8_t> out = d.Decode(w.Bytes(), static_cast<int64_t>(e.bytes.size()));
    ASSERT_EQ(out.size(), e.bytes.size());
    EXPECT_TRUE(out == e.bytes);
}

TEST(LzWindow, BlockEndOnTheWindowEndKeepsTheUnwrittenBytes) {
    // Regression: a literal on the last window byte followed by an end of block left the loop's
    // write-out limit at the window end while the position wrapped to 0, so the next window of
    // output ran without a write-out and overwrote the bytes not yet handed out. A 1-bit repeat
    // symbol makes that window cheap enough to come from the input already buffered.
    std::vector<uint8_t> lengths(CODE_LENGTHS_TOTAL, 5);
    for (int s = 0; s < MAIN_SYMBOLS; s++)
        lengths[MAIN_LENGTHS_AT + s] = s < 214 ? 9 : 10;  // 214 / 512 + 84 / 1024 = 1 / 2
    lengths[MAIN_LENGTHS_AT + SYMBOL_REPEAT_LAST] = 1;
    std::fill_n(lengths.begin() + DISTANCE_LENGTHS_AT, DISTANCE_SYMBOLS, 6);
    const LzCodes codes(lengths);
    constexpr uint32_t period = 299;
    constexpr uint32_t length = 258;
    Expected e;
    BitWriter w = StreamWithLiterals(codes, PseudoRandomBytes(period, 3), e);
    PutLongMatch(w, codes, length, period);
    e.Copy(length, period);
    while (e.bytes.size() + length < WINDOW_SIZE - 1) {
        codes.PutMain(w, SYMBOL_REPEAT_LAST);
        e.Copy(length, period);
    }
    // Literals in pairs up to the last byte, whose literal is the first of a pair.
    ASSERT_EQ((WINDOW_SIZE - 1 - e.bytes.size()) % 2, 0u);
    while (e.bytes.size() < WINDOW_SIZE) {
        const uint8_t b = e.bytes[e.bytes.size() - period] ^ 0x5A;
        codes.PutMain(w, b);
        e.Literal(b);
    }
    codes.PutMain(w, SYMBOL_BLOCK_END);
    w.Put(1, 1);  // a table block follows
    codes.PutTableBlock(w, &codes);
    while (e.bytes.size() < 2 * WINDOW_SIZE) {
        codes.PutMain(w, SYMBOL_REPEAT_LAST);
        e.Copy(length, period);
    }
    PutEntryEnd(w, codes);
    ASSERT_LT(w.Bytes().size(), static_cast<size_t>(LzDecoder::INPUT_BUFFER_SIZE) / 2);
    TestDecoder d;
    std::vector<uint8_t> out = d.Decode(w.Bytes(), static_cast<int64_t>(e.bytes.size()));
    ASSERT_EQ(out.size(), e.bytes.size());
    EXPECT_TRUE(out == e.bytes);
}

TEST(LzWindow, FailedReadEndsTheEntryAndKeepsWhatWasDecoded) {
    LzCodes codes;
    Expected e;
    BitWriter w = StreamWithLiterals(codes, PseudoRandomBytes(20000, 4), e);
    PutEntryEnd(w, codes);
    TestDecoder d;
    d.Io().failAfter = 4096;  // the input fails (a missing volume) after 4 KiB
    std::vector<uint8_t> out = d.Decode(w.Bytes(), 20000, false, UNP_VERSION_29, 1024);
    // 4 KiB hold the 263-byte table block and 3,407 9-bit literals; the last few are lost to
    // the refill margin.
    ASSERT_GT(out.size(), 3350u);
    ASSERT_LE(out.size(), 3407u);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), e.bytes.begin()));
}

TEST(LzWindow, FilterRecordsAreReadAndDecodingGoesOn) {
    LzCodes codes;
    Expected e;
    BitWriter w = StreamWithLiterals(codes, {'f'}, e);
    // Record 1 brings filter 1. Its bytes, field by field:
    BitWriter record;
    record.Put(0, 2), record.Put(1, 4);  // filter number: tag 00, value 1 (index 0, new)
    record.Put(0, 2), record.Put(2, 4);  // start offset 2
    record.Put(0, 2), record.Put(9, 4);  // block length 9 (flag 0x20)
    record.Put(0, 2), record.Put(3, 4);  // code length 3
    record.Put(0x112234, 24);            // code whose check byte fails: the stretch passes
    record.Put(0, 16);                   // two unused bytes: 8 in all
    codes.PutMain(w, SYMBOL_FILTER);
    w.Put(0x80 | 0x20 | 6, 8);  // flags: number, length; size code 6: an 8-bit size field
    w.Put(1, 8);                // size 1 + 7
    for (uint8_t b : record.Bytes())
        w.Put(b, 8);
    // Record 2 reuses the last filter over an empty stretch: no number; size code 1 (2 bytes).
    codes.PutMain(w, SYMBOL_FILTER);
    w.Put(0x20 | 1, 8);
    w.Put(0x00, 8), w.Put(0x00, 8);  // start offset 0, block length 0, four padding bits
    codes.PutMain(w, 'g'), e.Literal('g');
    // Record 3 names filter 4 while one is known: rejected, decoding stops here.
    codes.PutMain(w, SYMBOL_FILTER);
    w.Put(0x80 | 7, 8);     // size code 7: a 16-bit size field
    w.Put(1, 16);           // size 1
    w.Put(0x10, 8);         // number: tag 00, value 4 (index 3)
    codes.PutMain(w, 'h');  // never decoded
    PutEntryEnd(w, codes);
    TestDecoder d;
    EXPECT_EQ(d.Decode(w.Bytes(), 100), e.bytes);
}

TEST(LzWindow, TruncatedFlippedAndRandomInputNeverEscapes) {
    // A valid stream with every symbol kind, then damaged in three ways. The decoder must stay in
    // its buffers (AddressSanitizer watches), end, and never write more than the unpacked size.
    LzCodes codes;
    Expected e;
    BitWriter w = StreamWithLiterals(codes, PseudoRandomBytes(2000, 8), e);
    for (int i = 0; i < 300; i++) {
        PutLongMatch(w, codes, 3 + i % 250, 1 + (i * 37) % 1999);
        codes.PutMain(w, SYMBOL_RECENT_FIRST + i % 4), codes.PutLength(w, i % 28);
        w.Put(0, LENGTH_SLOT_TABLE.bits[i % 28]);
        codes.PutMain(w, SYMBOL_SHORT_FIRST + i % 8), w.Put(1, SHORT_DISTANCE_TABLE.bits[i % 8]);
        codes.PutMain(w, SYMBOL_REPEAT_LAST);
        if (i % 50 == 0)
            codes.PutMain(w, SYMBOL_BLOCK_END), w.Put(1, 1), codes.PutTableBlock(w, &codes);
    }
    PutEntryEnd(w, codes);
    const std::vector<uint8_t>& valid = w.Bytes();
    const int64_t limit = 100000;
    TestDecoder d;
    for (size_t cut = 0; cut < valid.size(); cut += 1 + cut / 7) {
        std::vector<uint8_t> truncated(valid.begin(), valid.begin() + static_cast<long>(cut));
        ASSERT_LE(d.Decode(truncated, limit).size(), static_cast<size_t>(limit));
    }
    uint32_t seed = 99;
    auto next = [&] { return seed = seed * 1103515245 + 12345, seed >> 8; };
    for (int round = 0; round < 300; round++) {
        std::vector<uint8_t> damaged = valid;
        for (int flips = 1 + round % 8; flips > 0; flips--)
            damaged[next() % damaged.size()] ^= 1 << (next() % 8);
        ASSERT_LE(d.Decode(damaged, limit, round % 3 == 0).size(), static_cast<size_t>(limit));
        std::vector<uint8_t> random(next() % 5000);
        for (auto& b : random)
            b = static_cast<uint8_t>(next());
        if (!random.empty() && round % 2) random[0] &= 0x3F;  // mostly LZ table blocks
        ASSERT_LE(d.Decode(random, limit, round % 5 == 0).size(), static_cast<size_t>(limit));
    }
}
