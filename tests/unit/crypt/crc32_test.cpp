// unit/crypt/crc32_test.cpp - the CRC-32 routines: check values, register chaining, every path.
#include "crypt/crc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

uint32_t Crc32Of(const void* data, size_t size) {
    return ~Crc32Update(CRC32_INIT, data, size);
}

TEST(Crc32, KnownValues) {
    struct Case {
        const char* text;
        uint32_t crc;
    };
    const Case cases[] = {
        {"", 0x00000000u},
        {"a", 0xE8B7BE43u},
        {"123456789", 0xCBF43926u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
        // Localization keys are CRC-32 values of texts like these two.
        {"sClose", 0x28968711u},
        {"$STARTDLGInstall", 0x077E53DFu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Crc32Of(c.text, strlen(c.text)), c.crc) << c.text;
}

TEST(Crc32, NeitherPresetsNorComplements) {
    // An empty range leaves any register as it is, and a zero register fed zero bytes stays zero.
    EXPECT_EQ(Crc32Update(0x12345678u, "", 0), 0x12345678u);
    const uint8_t zeros[32] = {};
    EXPECT_EQ(Crc32Update(0, zeros, sizeof zeros), 0u);
}

// Each routine Crc32Update may take, called directly, must agree with a plain bit-by-bit register
// for every start alignment, length and split point: the sixteen-byte table steps and their byte
// tails, and the carry-less folding of 64-byte and 16-byte pieces with its table tail.
TEST(Crc32, EveryRoutineMatchesBitwiseAcrossAlignmentsAndSplits) {
    struct Routine {
        const char* name;
        uint32_t (*update)(uint32_t, const void*, size_t);
    };
    std::vector<Routine> routines = {{"tables", Crc32UpdateWithTables},
                                     {"dispatched", Crc32Update}};
    if (CpuHasCarrylessMultiply())
        routines.push_back({"carry-less", Crc32UpdateWithCarrylessMultiply});
    std::vector<uint8_t> buffer(600);
    uint32_t seed = 7;
    for (uint8_t& b : buffer)
        b = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
    auto bitwise = [](uint32_t reg, const uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; i++) {
            reg ^= p[i];
            for (int k = 0; k < 8; k++)
                reg = (reg >> 1) ^ (0xEDB88320u & (0u - (reg & 1)));
        }
        return reg;
    };
    for (const Routine& r : routines) {
        SCOPED_TRACE(r.name);
        for (size_t start = 0; start < 8; start++) {
            for (size_t length : {0,  1,  3,  7,   8,   15,  16,  17,  31,  32,  33,  63,  64,
                                  65, 79, 80, 127, 128, 129, 143, 191, 192, 200, 292, 511, 590}) {
                const uint8_t* p = buffer.data() + start;
                uint32_t expected = bitwise(CRC32_INIT, p, length);
                ASSERT_EQ(r.update(CRC32_INIT, p, length), expected) << start << "+" << length;
                for (size_t split : {size_t(1), length / 3, length - 1}) {
                    if (split == 0 || split >= length) continue;
                    uint32_t reg = r.update(CRC32_INIT, p, split);
                    ASSERT_EQ(r.update(reg, p + split, length - split), expected)
                        << start << "+" << length << " split " << split;
                }
            }
        }
    }
}

}  // namespace
