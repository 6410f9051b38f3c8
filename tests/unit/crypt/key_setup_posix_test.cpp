// unit/crypt/key_setup_posix_test.cpp - SetupKey on narrow (UTF-8) passwords against a Python
// model of the derivation built on hashlib; only keepInput true can be checked this way.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "crypt/key_setup.h"
#include "unit/crypt/host_oracle.h"
#include "unit/crypt/test_bytes.h"

namespace {

// The derivation over a standard SHA-1: hash the material and a 3-byte round counter 262,144
// times; vector byte k is digest byte 19 after 16,384 k + 1 rounds, the key is the first 16
// digest bytes with each 4-byte group reversed.
const char* const DERIVATION_MODEL = R"(
def derive(password, salt):
    material = password.decode('utf-8').encode('utf-16-le') + salt
    h = hashlib.sha1()
    iv = bytearray(16)
    for i in range(0x40000):
        h.update(material)
        h.update(bytes([i & 255, (i >> 8) & 255, i >> 16]))
        if i % 0x4000 == 0:
            iv[i // 0x4000] = h.copy().digest()[19]
    d = h.digest()
    return b''.join(d[4 * k:4 * k + 4][::-1] for k in range(4)).hex() + bytes(iv).hex()
)";

TEST(SetupKeyHost, MatchesTheDerivationModel) {
    struct Case {
        std::string password;
        bool hasSalt;
    };
    const Case cases[] = {
        {"x", false},
        {"correct horse battery staple", true},
        {"\xc3\xa4\xc3\xb6\xc3\xbc \xe2\x82\xac \xf0\x9f\x94\x91", true},  // umlauts, euro, U+1F511
        {std::string(127, 'p'), true},                                     // the longest password
    };
    std::vector<std::vector<uint8_t>> inputs;
    std::vector<std::vector<uint8_t>> salts;
    for (size_t n = 0; n < std::size(cases); n++) {
        salts.push_back(PseudoRandomBytes(SALT_BYTES, uint32_t(n) + 40));
        std::vector<uint8_t> input(1, cases[n].hasSalt);
        input.insert(input.end(), salts[n].begin(), salts[n].end());
        input.insert(input.end(), cases[n].password.begin(), cases[n].password.end());
        inputs.push_back(input);
    }
    // Each input: a salt flag byte, 8 salt bytes, then the password.
    std::vector<std::string> expected =
        HostDigests("derive(d[9:], d[1:9] if d[0] else b'')", inputs, DERIVATION_MODEL);
    ASSERT_EQ(expected.size(), inputs.size()) << "python3 is needed";
    for (size_t n = 0; n < std::size(cases); n++) {
        AesDecryptor decryptor;
        SetupKey(decryptor, cases[n].password.c_str(), cases[n].hasSalt ? salts[n].data() : nullptr,
                 true, false);
        EXPECT_EQ(ToHex(decryptor.derivedKey, 16) + ToHex(decryptor.derivedIv, 16), expected[n])
            << "case " << n;
    }
}

}  // namespace
