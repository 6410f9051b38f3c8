// crypt/crc32.cpp - table-driven CRC-32, eight bytes per step (slicing-by-8).
//
// Table 0 is the classic byte table; table k holds the register contribution of a byte that still
// has k more bytes to pass, so eight lookups advance the register by eight bytes at once. The
// tables are built on first use; the ready flag is published with release order so that a thread
// of the archiver that sees it also sees the finished tables (a racing builder writes equal
// values).
#include "crypt/crc32.h"

#include <atomic>

#include "crypt/byte_order.h"

namespace {

constexpr uint32_t CRC32_POLY = 0xEDB88320u;

uint32_t crcTables[8][256];
std::atomic<bool> crcTablesReady;

void BuildCrcTables() {
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; bit++) c = (c >> 1) ^ (CRC32_POLY & (0u - (c & 1)));
        crcTables[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; i++) {
        for (int k = 1; k < 8; k++) {
            uint32_t prev = crcTables[k - 1][i];
            crcTables[k][i] = (prev >> 8) ^ crcTables[0][prev & 0xFF];
        }
    }
    crcTablesReady.store(true, std::memory_order_release);
}

// Little-endian load regardless of host byte order.
}  // namespace

uint32_t Crc32Update(uint32_t reg, const void* data, size_t size) {
    if (!crcTablesReady.load(std::memory_order_acquire)) BuildCrcTables();
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // Byte steps until the pointer is 8-aligned keep the word loads cheap on every target.
    while (size > 0 && (reinterpret_cast<uintptr_t>(p) & 7) != 0) {
        reg = (reg >> 8) ^ crcTables[0][(reg ^ *p++) & 0xFF];
        size--;
    }
    while (size >= 8) {
        uint32_t lo = LoadLe32(p) ^ reg;
        uint32_t hi = LoadLe32(p + 4);
        reg = crcTables[7][lo & 0xFF] ^ crcTables[6][(lo >> 8) & 0xFF] ^
              crcTables[5][(lo >> 16) & 0xFF] ^ crcTables[4][lo >> 24] ^ crcTables[3][hi & 0xFF] ^
              crcTables[2][(hi >> 8) & 0xFF] ^ crcTables[1][(hi >> 16) & 0xFF] ^
              crcTables[0][hi >> 24];
        p += 8;
        size -= 8;
    }
    while (size > 0) {
        reg = (reg >> 8) ^ crcTables[0][(reg ^ *p++) & 0xFF];
        size--;
    }
    return reg;
}
