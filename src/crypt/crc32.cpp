// crypt/crc32.cpp - table-driven CRC-32, sixteen bytes per step (slicing-by-16).
//
// Table 0 is the classic byte table; table k holds the register contribution of a byte that still
// has k more bytes to pass, so sixteen independent lookups advance the register by sixteen bytes
// at once. Sixteen beat eight by about 1.4 times in crypt_bench (2026-12-13, x86-64 host); the
// tables take 16 KiB of zeroed static storage, nothing in the executable file. They are built on
// first use; the ready flag is published with release order so that a thread of the archiver that
// sees it also sees the finished tables (a racing builder writes equal values).
#include "crypt/crc32.h"

#include <atomic>

#include "crypt/byte_order.h"

namespace {

constexpr uint32_t CRC32_POLY = 0xEDB88320u;
constexpr int CRC_SLICES = 16;

uint32_t crcTables[CRC_SLICES][256];
std::atomic<bool> crcTablesReady;

void BuildCrcTables() {
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; bit++) c = (c >> 1) ^ (CRC32_POLY & (0u - (c & 1)));
        crcTables[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; i++) {
        for (int k = 1; k < CRC_SLICES; k++) {
            uint32_t prev = crcTables[k - 1][i];
            crcTables[k][i] = (prev >> 8) ^ crcTables[0][prev & 0xFF];
        }
    }
    crcTablesReady.store(true, std::memory_order_release);
}

}  // namespace

uint32_t Crc32Update(uint32_t reg, const void* data, size_t size) {
    if (!crcTablesReady.load(std::memory_order_acquire)) BuildCrcTables();
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // Byte steps until the pointer is 4-aligned keep the word loads cheap on every target.
    while (size > 0 && (reinterpret_cast<uintptr_t>(p) & 3) != 0) {
        reg = (reg >> 8) ^ crcTables[0][(reg ^ *p++) & 0xFF];
        size--;
    }
    const uint32_t(*t)[256] = crcTables;
    while (size >= 16) {
        uint32_t w0 = LoadLe32(p) ^ reg;
        uint32_t w1 = LoadLe32(p + 4);
        uint32_t w2 = LoadLe32(p + 8);
        uint32_t w3 = LoadLe32(p + 12);
        reg = t[15][w0 & 0xFF] ^ t[14][(w0 >> 8) & 0xFF] ^ t[13][(w0 >> 16) & 0xFF] ^
              t[12][w0 >> 24] ^ t[11][w1 & 0xFF] ^ t[10][(w1 >> 8) & 0xFF] ^
              t[9][(w1 >> 16) & 0xFF] ^ t[8][w1 >> 24] ^ t[7][w2 & 0xFF] ^ t[6][(w2 >> 8) & 0xFF] ^
              t[5][(w2 >> 16) & 0xFF] ^ t[4][w2 >> 24] ^ t[3][w3 & 0xFF] ^ t[2][(w3 >> 8) & 0xFF] ^
              t[1][(w3 >> 16) & 0xFF] ^ t[0][w3 >> 24];
        p += 16;
        size -= 16;
    }
    while (size > 0) {
        reg = (reg >> 8) ^ crcTables[0][(reg ^ *p++) & 0xFF];
        size--;
    }
    return reg;
}
