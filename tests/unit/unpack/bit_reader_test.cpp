// Tests of the bit reader: field order, positions, and what it delivers past its buffer.
#include "unpack/bit_reader.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/bit_writer.h"

TEST(BitReader, ReadsFieldsMostSignificantBitFirstAcrossFills) {
    // Fields of every width 1..32, written and read back in one stream long enough that the
    // 64-bit buffer is refilled many times, unaligned.
    BitWriter w;
    std::vector<std::pair<uint32_t, int>> fields;
    uint32_t seed = 12345;
    for (int i = 0; i < 500; i++) {
        seed = seed * 1103515245 + 12345;
        int width = 1 + i % 32;
        uint32_t value = width == 32 ? seed : seed & ((1u << width) - 1);
        fields.push_back({value, width});
        w.Put(value, width);
    }
    BitReader in;
    in.Attach(w.Bytes().data(), w.Bytes().size());
    uint64_t position = 0;
    for (auto [value, width] : fields) {
        ASSERT_EQ(in.BitPosition(), position);
        ASSERT_EQ(in.ReadBits(width), value) << "width " << width;
        position += static_cast<uint64_t>(width);
    }
}

TEST(BitReader, PastTheEndDeliversZerosAndKeepsCounting) {
    const uint8_t data[3] = {0xFF, 0xFF, 0xFF};
    BitReader in;
    in.Attach(data, sizeof data);
    EXPECT_EQ(in.ReadBits(20), 0xFFFFFu);
    EXPECT_EQ(in.ReadBits(8), 0xF0u);  // 4 real bits, then zeros
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(in.ReadBits(16), 0u);
    EXPECT_EQ(in.BitPosition(), 28u + 160u);
    EXPECT_EQ(in.BytePos(), (28 + 160) / 8);
}

TEST(BitReader, SeekAndAlign) {
    const uint8_t data[4] = {0x12, 0x34, 0x56, 0x78};
    BitReader in;
    in.Attach(data, sizeof data);
    in.Seek(12);
    EXPECT_EQ(in.ReadBits(8), 0x45u);
    in.AlignToByte();
    EXPECT_EQ(in.BitPosition(), 24u);
    EXPECT_EQ(in.ReadBits(8), 0x78u);
    in.AlignToByte();  // already aligned: nothing skipped
    EXPECT_EQ(in.BitPosition(), 32u);
    in.Seek(100);  // beyond the buffer: zeros, position kept
    EXPECT_EQ(in.BitPosition(), 100u);
    EXPECT_EQ(in.ReadBits(16), 0u);
}
