// unit/crypt/crc32_posix_test.cpp - the CRC-32 routine against zlib's crc32 on random inputs.
#include <gtest/gtest.h>

#include <cstdlib>

#include "crypt/crc32.h"
#include "unit/crypt/host_oracle.h"

namespace {

TEST(Crc32Host, MatchesZlib) {
    std::vector<std::vector<uint8_t>> inputs;
    // Odd lengths, one past 64 KiB and one past a million, each seeded by its own size.
    for (size_t size : {1, 3, 8, 31, 4096, 65537, 1000003}) {
        inputs.push_back(PseudoRandomBytes(size, uint32_t(size)));
    }
    std::vector<std::string> expected = HostDigests("'%08x' % zlib.crc32(d)", inputs);
    ASSERT_EQ(expected.size(), inputs.size()) << "python3 with zlib is needed";
    for (size_t i = 0; i < inputs.size(); i++) {
        // Crc32Update neither presets nor inverts, so the caller starts from CRC32_INIT and
        // inverts the result to get zlib's value.
        uint32_t crc = ~Crc32Update(CRC32_INIT, inputs[i].data(), inputs[i].size());
        // Each line is eight hex digits, parsed as base 16.
        EXPECT_EQ(crc, strtoul(expected[i].c_str(), nullptr, 16)) << "size " << inputs[i].size();
    }
}

}  // namespace
