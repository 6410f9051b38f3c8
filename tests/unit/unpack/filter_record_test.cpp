// Tests of filter-record reading: the machine's numbers and the record fields.
#include "unpack/filter_record.h"

#include <gtest/gtest.h>

#include "support/bit_writer.h"

TEST(FilterRecord, Numbers) {
    struct Case {
        uint32_t field;
        int bits;
        uint32_t value;
    } cases[] = {
        {0b00'1010, 6, 10},                     // tag 00: 4 bits
        {0b01'0000'1111'0000, 14, 0xFFFFFFF0},  // tag 01, high nibble 0: small negative
        {0b01'1010'0101, 10, 0xA5},             // tag 01: 8 bits
        {0b10u << 16 | 0xBEEF, 18, 0xBEEF},     // tag 10: 16 bits
    };
    for (const Case& c : cases) {
        BitWriter w;
        w.Put(c.field, c.bits);
        w.Put(0x5, 3);  // a marker after the number
        BitReader in;
        in.Attach(w.Bytes().data(), w.Bytes().size());
        EXPECT_EQ(ReadFilterNumber(in), c.value) << c.bits;
        EXPECT_EQ(in.ReadBits(3), 0x5u) << c.bits;
    }
    BitWriter w;
    w.Put(0b11, 2), w.Put(0xDEAD, 16), w.Put(0xBEEF, 16);  // tag 11: 32 bits, high half first
    BitReader in;
    in.Attach(w.Bytes().data(), w.Bytes().size());
    EXPECT_EQ(ReadFilterNumber(in), 0xDEADBEEFu);
}

TEST(FilterRecord, FieldsOfANewFilter) {
    BitWriter w;
    w.Put(0, 2), w.Put(0, 4);           // number 0: forget all filters, then index 0
    w.Put(0b01, 2), w.Put(0x30, 8);     // start 0x30 (+258 by flag)
    w.Put(0b10, 2), w.Put(0x1234, 16);  // block length
    w.Put(0b1000010, 7);                // register mask: R1 and R6
    w.Put(0, 2), w.Put(7, 4);           // R1 = 7
    w.Put(0, 2), w.Put(9, 4);           // R6 = 9
    w.Put(0, 2), w.Put(2, 4);           // code length 2
    w.Put(0xABCD, 16);                  // code
    w.Put(0, 2), w.Put(1, 4);           // user data length 1
    w.Put(0xEE, 8);                     // user data
    int flags = 0x80 | 0x40 | 0x20 | 0x10 | 0x08;
    FilterRecord r;
    // Three filters known before: number 0 resets them, so index 0 is new.
    ASSERT_TRUE(ParseFilterRecord(flags, w.Bytes().data(), static_cast<uint32_t>(w.Bytes().size()),
                                  3, 2, &r));
    EXPECT_TRUE(r.resetFilters);
    EXPECT_EQ(r.filterIndex, 0u);
    EXPECT_TRUE(r.isNewFilter);
    EXPECT_EQ(r.startOffset, 0x30u + 258);
    EXPECT_EQ(r.blockLength, 0x1234u);
    EXPECT_EQ(r.registerMask, 0b1000010);
    EXPECT_EQ(r.registers[1], 7u);
    EXPECT_EQ(r.registers[6], 9u);
    EXPECT_EQ(r.codeLength, 2u);
    EXPECT_EQ(r.codeBitOffset, 2u + 4 + 2 + 8 + 2 + 16 + 7 + 6 + 6 + 6);
    EXPECT_EQ(r.userDataLength, 1u);
    EXPECT_EQ(r.userDataBitOffset, r.codeBitOffset + 16 + 6);
}

TEST(FilterRecord, RejectedRecords) {
    struct Case {
        const char* what;
        int flags;
        std::vector<uint8_t> bytes;
        uint32_t known;
    } cases[] = {
        // Number 3 (index 2) while one filter is known: beyond the next free index.
        {"number past the next free one", 0x80, {0b00'0011'00, 0}, 1},
        // A new filter whose code length is 0.
        {"empty code", 0x00, {0b00'0000'00, 0b0000'0000}, 0},
        // A new filter whose code (length 9) runs past the 3-byte record.
        {"code past the record", 0x00, {0b00'0000'00, 0b1001'0000, 0}, 0},
        // Known filter, user data length 0x10000 (tag 11).
        {"user data of 64 KiB", 0x08, {0b00'0000'11, 0, 0x01, 0, 0, 0, 0}, 1},
        // The start offset needs 18 bits; the record has 1 byte.
        {"field past the record", 0x00, {0b10'000000}, 1},
    };
    for (const Case& c : cases) {
        FilterRecord r;
        EXPECT_FALSE(ParseFilterRecord(c.flags, c.bytes.data(),
                                       static_cast<uint32_t>(c.bytes.size()), c.known, 0, &r))
            << c.what;
    }
}
