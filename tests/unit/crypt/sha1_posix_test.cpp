// unit/crypt/sha1_posix_test.cpp - SHA-1 in both modes against Python's hashlib on random inputs.
#include <gtest/gtest.h>

#include <cstdio>

#include "crypt/sha1.h"
#include "unit/crypt/host_oracle.h"

namespace {

TEST(Sha1Host, MatchesHashlibForRandomInputsAndSplits) {
    std::vector<std::vector<uint8_t>> inputs;
    // Sizes 55 and 56 sit on either side of where the padding and 8-byte length stop fitting in
    // the last block, 63 to 65 and 119, 120 on block ends, and the rest spread pieces over many
    // blocks.
    for (size_t size : {55, 56, 63, 64, 65, 119, 120, 1000, 4097, 100003}) {
        inputs.push_back(PseudoRandomBytes(size, uint32_t(size) + 11));
    }
    std::vector<std::string> expected = HostDigests("hashlib.sha1(d).hexdigest()", inputs);
    ASSERT_EQ(expected.size(), inputs.size()) << "python3 is needed";
    for (size_t n = 0; n < inputs.size(); n++) {
        for (bool keepInput : {true, false}) {
            // Random piece sizes from 0 to 200 bytes; the buffer is a copy since it may change.
            std::vector<uint8_t> data = inputs[n];
            // A distinct seed per input and mode, so the two modes split the same data
            // differently.
            uint32_t seed = uint32_t(n) * 977 + keepInput;
            Sha1 sha;
            sha.Start();
            for (size_t at = 0; at < data.size();) {
                seed = seed * 1103515245u + 12345u;
                // (seed >> 16) % 201 gives 0 to 200, zero-length updates included; the minimum
                // stops the last piece exactly at the end of the data.
                size_t piece = std::min<size_t>((seed >> 16) % 201, data.size() - at);
                sha.Update(data.data() + at, piece, keepInput);
                at += piece;
            }
            uint32_t digest[5];
            sha.Finish(digest);
            char text[41];
            for (int k = 0; k < 5; k++) snprintf(text + 8 * k, 9, "%08x", digest[k]);
            EXPECT_EQ(text, expected[n]) << inputs[n].size() << " bytes, keepInput " << keepInput;
        }
    }
}

}  // namespace
