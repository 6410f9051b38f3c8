// crypt/byte_order.h - loading and storing words in a fixed byte order, on any host, and in the
// host's own order at any alignment.
#pragma once

#include <cstdint>
#include <cstring>

inline uint32_t LoadBe32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

inline void StoreBe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

inline uint32_t LoadLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void StoreLe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// Host order at any address: memory the program itself lays out (a decoder's window, an
// allocator's free blocks). memcpy of a fixed size compiles to one load or store.
template <typename Word>
inline Word LoadUnaligned(const uint8_t* p) {
    Word v;
    memcpy(&v, p, sizeof v);
    return v;
}

template <typename Word>
inline void StoreUnaligned(uint8_t* p, Word v) {
    memcpy(p, &v, sizeof v);
}
