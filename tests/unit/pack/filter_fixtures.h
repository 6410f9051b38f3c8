// Entries with content that the filter choice finds: bitmaps, wave files and PE images, made by
// the tests themselves.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "crypt/byte_order.h"
#include "lz_round_trip.h"

// A small bitmap, a wave file and a PE image, each behind some other bytes, as in a tar.
inline void PutBitmap(std::vector<uint8_t>& out, int32_t width, int32_t height) {
    const uint32_t rowBytes = (uint32_t(width) * 3 + 3) & ~3u;
    const uint32_t pixels = rowBytes * uint32_t(height < 0 ? -height : height);
    std::vector<uint8_t> h(54, 0);
    h[0] = 'B', h[1] = 'M';
    StoreLe32(&h[2], 54 + pixels);
    StoreLe32(&h[10], 54);
    StoreLe32(&h[14], 40);
    StoreLe32(&h[18], uint32_t(width));
    StoreLe32(&h[22], uint32_t(height));
    h[26] = 1, h[28] = 24;
    out.insert(out.end(), h.begin(), h.end());
    // Smooth colours: every filter for images packs them far better than none.
    for (uint32_t i = 0; i < pixels; i++) {
        const uint32_t x = i % rowBytes / 3, y = i / rowBytes, c = i % 3;
        out.push_back(uint8_t((x * (c + 1) + y * 2) / 3));
    }
}

inline void PutWave(std::vector<uint8_t>& out, uint16_t format, uint16_t frameBytes,
                    uint32_t dataBytes) {
    std::vector<uint8_t> h(44, 0);
    memcpy(&h[0], "RIFF", 4);
    StoreLe32(&h[4], 36 + dataBytes);
    memcpy(&h[8], "WAVEfmt ", 8);
    StoreLe32(&h[16], 16);
    h[20] = uint8_t(format), h[21] = uint8_t(format >> 8);
    h[22] = 1;
    h[32] = uint8_t(frameBytes);
    h[34] = 16;
    memcpy(&h[36], "data", 4);
    StoreLe32(&h[40], dataBytes);
    out.insert(out.end(), h.begin(), h.end());
    // A slow wave of 16-bit samples.
    for (uint32_t i = 0; i < dataBytes; i++) {
        const uint32_t sample = uint32_t(int32_t(3000 * ((i / 2) % 200) / 100) - 3000);
        out.push_back(uint8_t(i % 2 ? sample >> 8 : sample));
    }
}

// A PE image with a code section of `codeBytes` at file offset 0x400 and a data section after it.
inline void PutPe(std::vector<uint8_t>& out, uint16_t machine, uint32_t codeBytes) {
    std::vector<uint8_t> h(0x400, 0);
    h[0] = 'M', h[1] = 'Z';
    StoreLe32(&h[0x3C], 0x80);
    memcpy(&h[0x80], "PE\0\0", 4);
    h[0x84] = uint8_t(machine), h[0x85] = uint8_t(machine >> 8);
    h[0x86] = 2;     // sections
    h[0x94] = 0xE0;  // optional header size
    const size_t table = 0x80 + 24 + 0xE0;
    StoreLe32(&h[table + 16], codeBytes);
    StoreLe32(&h[table + 20], 0x400);
    StoreLe32(&h[table + 36], 0x60000020);  // code, execute, read
    StoreLe32(&h[table + 40 + 16], 0x200);
    StoreLe32(&h[table + 40 + 20], 0x400 + codeBytes);
    StoreLe32(&h[table + 40 + 36], 0xC0000040);  // initialised data
    out.insert(out.end(), h.begin(), h.end());
    // Calls to a few functions from everywhere: their operands repeat only once absolute.
    const size_t code = out.size();
    uint32_t seed = codeBytes;
    while (out.size() + 5 <= code + codeBytes) {
        const uint32_t r = NextRandom(seed);
        out.push_back(0xE8);
        const uint32_t target = 0x1000 * (r % 5);
        const uint32_t relative = target - uint32_t(out.size() - code + 4);
        for (int k = 0; k < 4; k++)
            out.push_back(uint8_t(relative >> (8 * k)));
        out.push_back(uint8_t(0x50 + (r >> 8) % 8));
    }
    out.resize(code + codeBytes, 0x90);
    out.resize(out.size() + 0x200, 0);
}

// A PE image, a bitmap and a wave file with varied contents, as one entry.
inline std::vector<uint8_t> MixedEntry(uint32_t seed) {
    std::vector<uint8_t> data = WordSoup(3000, seed);
    const size_t pe = data.size();
    PutPe(data, 0x8664, 0x42000);
    for (size_t i = pe + 0x400; i < data.size(); i++) {
        const uint32_t r = NextRandom(seed);
        data[i] = r % 7 == 0 ? 0xE8 : r % 11 == 0 ? 0xE9 : uint8_t(r >> 8) & 0x3F;
    }
    const size_t bmp = data.size();
    PutBitmap(data, 64, 40);
    for (size_t i = bmp + 54; i < data.size(); i++)
        data[i] = uint8_t(i * 7 + (NextRandom(seed) & 3));
    const size_t wav = data.size();
    PutWave(data, 1, 2, 6000);
    for (size_t i = wav + 44; i < data.size(); i++)
        data[i] = uint8_t(NextRandom(seed) & 0x81);
    return data;
}
