// archive/header_buffer.cpp - the bytes of one block header, read from the archive and parsed.
#include "archive/header_buffer.h"

#include "archive/format.h"
#include "crypt/aes_decryptor.h"
#include "platform/disk_file.h"

// Collects one block header's bytes from the file and reads little-endian fields from them,
// treating only `validBytes` as readable. With a cipher, the file is read in whole cipher blocks
// that are decrypted in place, and bytes decrypted beyond the requested count are kept for the
// next call.
int HeaderBuffer::ReadFromFile(int count) {
    KVO_ASSERT(count >= 0);
    const size_t held = bytes.Size();
    if (cipher == nullptr) {
        bytes.Resize(held + count);
        const int got = file.Read(bytes.Data() + held, count);
        const int added = got > 0 ? got : 0;
        bytes.Resize(held + added);
        validBytes += added;
        return added;
    }
    // These bytes were decrypted by an earlier read but not yet counted as valid, so a request
    // they cover needs no file read.
    const int decryptedAhead = static_cast<int>(held) - validBytes;
    const int needed = count - decryptedAhead;
    if (needed <= 0) {
        validBytes += count;
        return count;
    }
    // With 16-byte blocks and nothing ahead, a count of 7 reads 16 bytes, counts 7 as valid and
    // keeps 9 for the next call.
    const int rounded = (needed + AES_BLOCK_BYTES - 1) / AES_BLOCK_BYTES * AES_BLOCK_BYTES;
    // Resize zero-fills, so a short read leaves zeros rather than stale bytes behind the data.
    bytes.Resize(held + rounded);
    const int got = file.Read(bytes.Data() + held, rounded);
    DecryptBlocks(*cipher, bytes.Data() + held, rounded);
    if (got <= 0) {
        bytes.Resize(held);
        return 0;
    }
    validBytes += count;
    return count;
}

uint8_t HeaderBuffer::GetU8() {
    // Past the valid bytes the position still advances, so later fields keep their offsets but
    // read as 0.
    if (position >= validBytes) {
        position++;
        return 0;
    }
    return bytes[position++];
}

uint16_t HeaderBuffer::GetU16() {
    const uint16_t low = GetU8();
    return static_cast<uint16_t>(low | GetU8() << 8);
}

uint32_t HeaderBuffer::GetU32() {
    const uint32_t low = GetU16();
    return low | static_cast<uint32_t>(GetU16()) << 16;
}

void HeaderBuffer::GetBytes(uint8_t* out, int count) {
    for (int k = 0; k < count; k++) out[k] = GetU8();
}

void HeaderBuffer::Skip(int count) {
    KVO_ASSERT(count >= 0);
    // Skips are clamped to the valid bytes.
    if (count > validBytes - position) {
        position = validBytes;
        return;
    }
    position += count;
}
