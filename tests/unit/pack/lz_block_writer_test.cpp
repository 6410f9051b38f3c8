// The LZ block writer on hand-chosen tokens: every kind of symbol, the edges of the length and
// distance ranges, table reuse and delta tables, across solid entries, decoded by the decoder.
#include <gtest/gtest.h>

#include <memory>

#include "lz_round_trip.h"
#include "pack/lz_block_writer.h"

namespace {

// Tokens and the bytes they stand for, built as the decoder will read them.
struct TokenScript {
    std::vector<LzToken> tokens;
    std::vector<uint8_t> history;  // every byte of the stream so far
    size_t entryStart = 0;
    LzMatchState state{};

    void Add(const LzToken& t) {
        if (t.kind == LzTokenKind::LITERAL) {
            history.push_back(t.aux);
        } else {
            for (uint32_t i = 0; i < t.length; i++) history.push_back(history[history.size() - t.distance]);
        }
        ApplyToken(state, t);
        tokens.push_back(t);
    }
    void Literal(uint8_t b) { Add(LiteralToken(b)); }
    void Long(uint32_t length, uint32_t distance) { Add({LzTokenKind::LONG, 0, uint16_t(length), distance}); }
    void Short(uint32_t distance) { Add({LzTokenKind::SHORT, 0, 2, distance}); }
    void Recent(int k, uint32_t length) { Add(RecentToken(state, k, length)); }
    // Hands the tokens so far to the writer as one block.
    void Block(LzBlockWriter& writer, BitOutput& out) {
        writer.WriteBlock(out, tokens.data(), tokens.size());
        tokens.clear();
    }
    std::vector<uint8_t> Entry() {
        std::vector<uint8_t> e(history.begin() + long(entryStart), history.end());
        entryStart = history.size();
        return e;
    }
};

class Decoder {
public:
    Decoder() : decoder(std::make_unique<LzDecoder>()) {
        decoder->Create(PackedIo{this, Read, Write});
        decoder->SetWindow(nullptr);
    }
    std::vector<uint8_t> Decode(const std::vector<uint8_t>& entry, size_t size, bool solid) {
        packed = &entry;
        readPos = 0;
        out.clear();
        decoder->SetUnpackedSize(int64_t(size));
        decoder->Decode(UNP_VERSION_29, solid);
        return out;
    }

private:
    static int Read(void* context, uint8_t* buf, int count) {
        auto* self = static_cast<Decoder*>(context);
        const size_t n = std::min(size_t(count), self->packed->size() - self->readPos);
        memcpy(buf, self->packed->data() + self->readPos, n);
        self->readPos += n;
        return int(n);
    }
    static void Write(void* context, const uint8_t* data, int count) {
        auto* self = static_cast<Decoder*>(context);
        self->out.insert(self->out.end(), data, data + count);
    }
    std::unique_ptr<LzDecoder> decoder;
    const std::vector<uint8_t>* packed = nullptr;
    size_t readPos = 0;
    std::vector<uint8_t> out;
};

}  // namespace

TEST(LzBlockWriter, EverySymbolKindAcrossBlocksAndSolidEntries) {
    TokenScript s;
    LzBlockWriter writer;
    writer.Reset();
    Decoder decoder;
    std::vector<uint8_t> packed;

    // Entry 1. Block: 64 KiB of random literals, then copies of them until more than a window
    // of history exists.
    {
        BitOutput out(packed);
        uint32_t seed = 3;
        for (int i = 0; i < 65536; i++) s.Literal(uint8_t(NextRandom(seed) >> 24));
        while (s.history.size() < WINDOW_SIZE + 1000) s.Long(258, 65536);
        s.Block(writer, out);

        // Block: long matches at the edges of the length bonus and the window, every short slot
        // edge, recent distances (oldest first), the repeat of the last match.
        s.Long(3, 1);
        for (uint32_t d : {0x1FFFu, 0x2000u, 0x3FFFFu, 0x40000u, WINDOW_SIZE - 1}) {
            const uint32_t bonus = LengthBonus(d);
            s.Long(3 + bonus, d);    // shortest
            s.Long(258 + bonus, d);  // longest
        }
        for (uint32_t d : {1u, 4u, 5u, 8u, 9u, 16u, 17u, 32u, 33u, 64u, 65u, 128u, 129u, 192u, 193u, 256u}) {
            s.Short(d);
        }
        s.Long(10, 70000);
        s.Long(11, 80000);
        s.Long(12, 90000);
        s.Long(13, 100000);
        s.Recent(3, 2);
        s.Recent(2, 257);
        s.Recent(1, 100);
        s.Recent(0, 50);
        ASSERT_EQ(s.tokens.back().kind, LzTokenKind::RECENT);
        s.Recent(0, 50);
        ASSERT_EQ(s.tokens.back().kind, LzTokenKind::REPEAT_LAST);
        // Forty long matches whose low distance bits agree (the low-distance repeat mark), then
        // some that differ.
        for (uint32_t i = 0; i < 40; i++) s.Long(5, 0x1005 + 16 * (i % 7));
        for (uint32_t i = 0; i < 20; i++) s.Long(6, 0x3000 + 3 * i);
        s.Block(writer, out);
        // The same mixture again: may go on with the same tables.
        for (uint32_t i = 0; i < 40; i++) s.Long(5, 0x1005 + 16 * (i % 5));
        s.Short(7);
        s.Recent(1, 9);
        s.Block(writer, out);
        // Literals of a small alphabet: a new (delta-coded) table.
        for (int i = 0; i < 3000; i++) s.Literal(uint8_t("abcde"[i % 5] + (i % 11 == 0)));
        s.Block(writer, out);
        writer.EndEntry(out);
        out.Finish();
    }
    std::vector<uint8_t> expected = s.Entry();
    EXPECT_TRUE(decoder.Decode(packed, expected.size(), false) == expected);

    // Entry 2 (solid): symbols the last tables have; goes on with them.
    packed.clear();
    {
        BitOutput out(packed);
        for (int i = 0; i < 50; i++) s.Literal(uint8_t('a' + i % 5));
        s.Block(writer, out);
        writer.EndEntry(out);
        out.Finish();
    }
    expected = s.Entry();
    EXPECT_TRUE(decoder.Decode(packed, expected.size(), true) == expected);
    EXPECT_LT(packed.size(), 20u) << "no table block";

    // Entry 3 (solid): symbols the last tables lack, and matches back into entry 1.
    packed.clear();
    {
        BitOutput out(packed);
        s.Literal('X');
        s.Long(200, 3000000);
        s.Recent(0, 30);
        s.Block(writer, out);
        writer.EndEntry(out);
        out.Finish();
    }
    expected = s.Entry();
    EXPECT_TRUE(decoder.Decode(packed, expected.size(), true) == expected);
}

TEST(LzBlockWriter, TableBlockPicksTheShorterForm) {
    uint8_t zeros[CODE_LENGTHS_TOTAL] = {};
    uint8_t lengths[CODE_LENGTHS_TOTAL] = {};
    for (int i = 0; i < 256; i++) lengths[i] = uint8_t(8 + (i % 3 == 0));
    lengths[SYMBOL_BLOCK_END] = 9;
    bool keep = true;
    const uint64_t absolute = EncodeTableBlock(lengths, zeros, &keep, nullptr);
    EXPECT_FALSE(keep) << "against all-zero previous lengths both forms are alike";
    uint8_t similar[CODE_LENGTHS_TOTAL];
    memcpy(similar, lengths, sizeof similar);
    similar[10] = 7;
    const uint64_t delta = EncodeTableBlock(similar, lengths, &keep, nullptr);
    EXPECT_TRUE(keep);
    EXPECT_LT(delta, absolute);
}
