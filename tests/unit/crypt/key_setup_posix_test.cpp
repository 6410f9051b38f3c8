// unit/crypt/key_setup_posix_test.cpp - SetupKey on narrow (UTF-8) passwords against a Python
// model of the derivation in both SHA-1 modes, built on hashlib.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "crypt/key_setup.h"
#include "unit/crypt/host_oracle.h"
#include "unit/crypt/test_bytes.h"

namespace {

// The derivation over a standard SHA-1: hash the material and a 3-byte round counter 262,144
// times; vector byte k is digest byte 19 after 16,384 k + 1 rounds, the key is the first 16
// digest bytes with each 4-byte group reversed. Without keepInput, every full block that a round
// hashes straight out of the material (all but the first block completed by the material's
// update) is replaced afterwards by W[64]..W[79] of its message schedule, little-endian.
const char* const DERIVATION_MODEL = R"(
import struct

def schedule_tail(block):
    w = list(struct.unpack('>16I', block))
    for i in range(16, 80):
        x = w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16]
        w.append(((x << 1) | (x >> 31)) & 0xffffffff)
    return struct.pack('<16I', *w[64:])

def derive(password, salt, keep_input):
    material = bytearray(password.decode('utf-8').encode('utf-16-le') + salt)
    h = hashlib.sha1()
    iv = bytearray(16)
    total = 0
    for i in range(0x40000):
        waiting = total % 64
        h.update(material)
        total += len(material)
        if not keep_input and waiting + len(material) >= 64:
            at = 64 - waiting
            while at + 63 < len(material):
                material[at:at + 64] = schedule_tail(bytes(material[at:at + 64]))
                at += 64
        h.update(bytes([i & 255, (i >> 8) & 255, i >> 16]))
        total += 3
        if i % 0x4000 == 0:
            iv[i // 0x4000] = h.copy().digest()[19]
    d = h.digest()
    return b''.join(d[4 * k:4 * k + 4][::-1] for k in range(4)).hex() + bytes(iv).hex()
)";

TEST(SetupKeyHost, MatchesTheDerivationModel) {
    struct Case {
        std::string password;
        bool hasSalt;
        bool keepInput;
    };
    const Case cases[] = {
        {"x", false, true},
        {"correct horse battery staple", true, true},
        {"\xc3\xa4\xc3\xb6\xc3\xbc \xe2\x82\xac \xf0\x9f\x94\x91", true,
         true},                               // umlauts, euro, U+1F511
        {std::string(127, 'p'), true, true},  // the longest password
        // Old mode: 66 and 68 material bytes, so some rounds overwrite part of the material.
        {"a password of 29 characters!!", true, false},
        {"\xc3\xa4, thirty characters, old mode", true, false},
    };
    std::vector<std::vector<uint8_t>> inputs;
    std::vector<std::vector<uint8_t>> salts;
    for (size_t n = 0; n < std::size(cases); n++) {
        salts.push_back(PseudoRandomBytes(SALT_BYTES, uint32_t(n) + 40));
        std::vector<uint8_t> input = {uint8_t(cases[n].hasSalt), uint8_t(cases[n].keepInput)};
        input.insert(input.end(), salts[n].begin(), salts[n].end());
        input.insert(input.end(), cases[n].password.begin(), cases[n].password.end());
        inputs.push_back(input);
    }
    // Each input: a salt flag, a mode flag, 8 salt bytes, then the password.
    std::vector<std::string> expected = HostDigests(
        "derive(d[10:], d[2:10] if d[0] else b'', d[1] != 0)", inputs, DERIVATION_MODEL);
    ASSERT_EQ(expected.size(), inputs.size()) << "python3 is needed";
    for (size_t n = 0; n < std::size(cases); n++) {
        AesDecryptor decryptor;
        SetupKey(decryptor, cases[n].password.c_str(), cases[n].hasSalt ? salts[n].data() : nullptr,
                 cases[n].keepInput, false);
        EXPECT_EQ(ToHex(decryptor.derivedKey, 16) + ToHex(decryptor.derivedIv, 16), expected[n])
            << "case " << n;
    }
}

}  // namespace
