// unit/pack/archive_headers_test.cpp - the header encodings of the writer, byte by byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "archive/name_decoder.h"
#include "crypt/crc32.h"
#include "pack/archive_headers.h"
#include "pack/archive_name_encoder.h"

namespace {

// Reads a little-endian 32-bit value. The top byte is cast first because a byte promoted to int
// and shifted left by 24 could reach the sign bit.
uint32_t U32At(const std::vector<uint8_t>& bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
           static_cast<uint32_t>(bytes[at + 3]) << 24;
}
// Reads a little-endian 16-bit value.
uint16_t U16At(const std::vector<uint8_t>& bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// Every header begins the same way. The 16-bit size at offset 5 equals the whole header, and the
// 16-bit value at 0 is the low half of the inverted CRC-32 of all bytes from offset 2 on.
void ExpectConsistentHead(const std::vector<uint8_t>& header) {
    ASSERT_GE(header.size(), 7u);
    EXPECT_EQ(U16At(header, 5), header.size());
    EXPECT_EQ(U16At(header, 0), static_cast<uint16_t>(~Crc32Update(CRC32_INIT, header.data() + 2,
                                                                   header.size() - 2)));
}

}  // namespace

// A size above 32 bits sets 0x0100 in the flags at offset 3 and adds the high words of the packed
// and unpacked sizes at 32 and 36. This moves the name from 32 to 40, while the low words stay at
// 7 and 11. 0xFFFFFFFF still fits, so the first case has no high words.
TEST(ArchiveHeaders, SizesAbove4GiBUseTheHighWords) {
    struct Case {
        uint64_t packSize, unpSize;
        bool wide;
    } cases[] = {
        {0xFFFFFFFF, 0xFFFFFFFE, false},
        {0x100000000, 0x100000000, true},
        {5, 0x123456789AB, true},
    };
    for (const Case& c : cases) {
        FileHeaderFields fields;
        fields.packSize = c.packSize;
        fields.unpSize = c.unpSize;
        fields.nameField = {'b', 'i', 'g'};
        const std::vector<uint8_t> header = EncodeFileHeader(fields);
        ExpectConsistentHead(header);
        EXPECT_EQ((U16At(header, 3) & 0x0100) != 0, c.wide);
        EXPECT_EQ(U32At(header, 7), static_cast<uint32_t>(c.packSize));
        EXPECT_EQ(U32At(header, 11), static_cast<uint32_t>(c.unpSize));
        EXPECT_EQ(U16At(header, 26), 3);
        const size_t nameAt = c.wide ? 40 : 32;
        if (c.wide) {
            EXPECT_EQ(U32At(header, 32), static_cast<uint32_t>(c.packSize >> 32));
            EXPECT_EQ(U32At(header, 36), static_cast<uint32_t>(c.unpSize >> 32));
        }
        EXPECT_EQ(header.size(), nameAt + 3);
        EXPECT_EQ(header[nameAt], 'b');
    }
}

// With extendedTime the flags carry 0x1000, and the DOS time at offset 20 holds second/2, so 20
// and 21 both store 10. The 16-bit value at 33, after the one-byte name, sets 0x8000 for the time,
// 0x4000 for an odd second, and in bits 12-13 the number of remainder bytes that follow.
TEST(ArchiveHeaders, ModificationTimeKeepsOddSecondsAndTheRemainder) {
    struct Case {
        int second;
        uint32_t remainder;
        uint16_t groups;
        std::vector<uint8_t> extra;
    } cases[] = {
        {20, 0, 0x8000, {}},
        {21, 0, 0xC000, {}},
        {21, 0x120000, 0xC000 | 0x1000, {0x12}},             // one byte: bits 16-23
        {20, 0x123400, 0x8000 | 0x2000, {0x34, 0x12}},       // two bytes
        {59, 9999999, 0xC000 | 0x3000, {0x7F, 0x96, 0x98}},  // 0x98967F, all three
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remainder);
        FileHeaderFields fields;
        fields.nameField = {'t'};
        fields.extendedTime = true;
        fields.modified = MakeArchiveTime(2024, 5, 17, 10, 30, c.second, c.remainder);
        const std::vector<uint8_t> header = EncodeFileHeader(fields);
        ExpectConsistentHead(header);
        EXPECT_NE(U16At(header, 3) & 0x1000, 0);
        EXPECT_EQ(U32At(header, 20) & 0x1F, static_cast<uint32_t>(c.second / 2));
        EXPECT_EQ(U16At(header, 33), c.groups);
        // Remainder bytes come low byte first, taken from the top down. 0x120000 needs only bits
        // 16-23, 0x123400 needs bits 8-23, and 9999999 (0x98967F) needs all three.
        EXPECT_EQ(std::vector<uint8_t>(header.begin() + 35, header.end()), c.extra);
    }
}

// A sub block takes the type byte given, and its flags are just 0x0400 with a salt. After the name
// field come the sub data and then the 8 salt bytes.
TEST(ArchiveHeaders, SubBlockCarriesSubDataThenSalt) {
    FileHeaderFields fields;
    fields.type = 0x7A;
    fields.nameField = {'S', 'T', 'M'};
    fields.subData = {':', 's'};
    fields.hasSalt = true;
    for (int k = 0; k < 8; k++) fields.salt[k] = static_cast<uint8_t>(k + 1);
    const std::vector<uint8_t> header = EncodeFileHeader(fields);
    ExpectConsistentHead(header);
    EXPECT_EQ(header[2], 0x7A);
    EXPECT_EQ(U16At(header, 3), 0x0400);
    EXPECT_EQ(std::vector<uint8_t>(header.begin() + 32, header.end()),
              (std::vector<uint8_t>{'S', 'T', 'M', ':', 's', 1, 2, 3, 4, 5, 6, 7, 8}));
}

// The archive and end headers are 13 bytes each. The end header carries the given 32-bit value at
// offset 7 and the 16-bit value at 11.
TEST(ArchiveHeaders, ArchiveAndEndHeaders) {
    const std::vector<uint8_t> archive = EncodeArchiveHeader(0x0008);
    ExpectConsistentHead(archive);
    EXPECT_EQ(archive.size(), 13u);
    EXPECT_EQ(archive[2], 0x73);
    const std::vector<uint8_t> end = EncodeEndHeader(0x0002 | 0x0008, 0xDEADBEEF, 3);
    ExpectConsistentHead(end);
    EXPECT_EQ(end.size(), 13u);
    EXPECT_EQ(U32At(end, 7), 0xDEADBEEFu);
    EXPECT_EQ(U16At(end, 11), 3);
}

// BuildNameField gives the narrow name, a zero and the compact Unicode encoding. NameDecoder,
// given the whole field and the bytes after the zero, must rebuild the name exactly, and the
// encoding must stay within each case's bound.
TEST(CompactNames, RoundTripThroughTheDecoderAndStayShort) {
    struct Case {
        std::u16string name;
        size_t maxEncoded;  // bytes after the narrow name's zero
    } cases[] = {
        {u"Программа\\файл.txt", 24},  // one high byte serves every Cyrillic letter
        {u"データ\\設定.ini", 24},
        {u"naïve café\\ünïcode ☃.txt", 20},
        {u"emoji 😀 name", 24},
    };
    for (const Case& c : cases) {
        const NameField field = BuildNameField(c.name);
        ASSERT_TRUE(field.unicode);
        const size_t zero =
            std::find(field.bytes.begin(), field.bytes.end(), 0) - field.bytes.begin();
        ASSERT_LT(zero, field.bytes.size());
        // Only the bytes after the zero, the compact part alone.
        const size_t encoded = field.bytes.size() - zero - 1;
        EXPECT_LE(encoded, c.maxEncoded);
        std::vector<WideChar> out(1024);
        NameDecoder decoder;
        decoder.DecodeName(field.bytes.data(), static_cast<int>(field.bytes.size()),
                           field.bytes.data() + zero + 1, static_cast<int>(encoded), out.data(),
                           1024);
        EXPECT_EQ(std::u16string(out.data()), c.name);
    }
}

// Each case checks the exact bytes EncodeCompactName produces for a narrow and Unicode pair,
// including runs copied from the narrow name and units written one by one.
TEST(CompactNames, ChoosesCopiesWhereTheyAreShorter) {
    struct Case {
        const char* label;
        std::string narrow;
        std::u16string wide;
        std::vector<uint8_t> encoded;
    } cases[] = {
        {"plain copy", "ATIFLASH.CFG", u"ATIFLASH.CFG", {0x00, 0xC0, 0x0A}},
        {"corrected copy",
         "ABCDEFG",
         u"\u0161\u0162\u0163\u0164\u0165\u0166\u0167",
         {0x01, 0xC0, 0x85, 0x20}},
        {"copies longer than one item",
         std::string(200, 'a'),
         std::u16string(200, u'a'),
         {0x00, 0xF0, 0x7F, 0x45}},
        // flags 01 00 10 00: high-byte unit, low unit, two-byte unit, low unit
        {"single units", "????", u"\u0416z\u303Az", {0x04, 0x48, 0x16, 'z', 0x3A, 0x30, 'z'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(EncodeCompactName(c.narrow, c.wide), c.encoded);
    }
}

// A name that the narrow form fully carries gets no zero and no Unicode part. An empty name and
// one of 1024 units give no bytes at all, while 1023 units are still accepted.
TEST(CompactNames, NamesTheNarrowFormCarriesHaveNoUnicodePart) {
    for (const std::u16string name : {u"plain.txt", u"dir\\sub\\file name (1).dat", u"café.txt"}) {
        const NameField field = BuildNameField(name);
        EXPECT_FALSE(field.unicode);
        EXPECT_EQ(std::find(field.bytes.begin(), field.bytes.end(), 0), field.bytes.end());
    }
    EXPECT_TRUE(BuildNameField(u"").bytes.empty());
    EXPECT_TRUE(BuildNameField(std::u16string(1024, u'x')).bytes.empty());
    EXPECT_FALSE(BuildNameField(std::u16string(1023, u'x')).bytes.empty());
}
