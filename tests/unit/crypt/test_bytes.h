// unit/crypt/test_bytes.h - hexadecimal helpers for the cryptography tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Reads two characters per byte, so a trailing odd character is dropped; std::stoi throws on a
// pair it cannot parse.
inline std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// High nibble first in lowercase, so 0x5A becomes "5a" and the result is twice size long.
inline std::string ToHex(const uint8_t* bytes, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < size; i++) {
        hex += digits[bytes[i] >> 4];
        hex += digits[bytes[i] & 15];
    }
    return hex;
}

inline std::string ToHex(const std::vector<uint8_t>& bytes) {
    return ToHex(bytes.data(), bytes.size());
}
