// archive/header_buffer.h - the bytes of one block header, read from the archive and parsed.
//
// The buffer holds the header bytes read so far; the getters take little-endian values at the read
// position and advance it. A getter never reads past the valid bytes: what lies beyond them reads
// as 0, so a header shorter than its type's fixed part parses to zero fields instead of touching
// memory it does not hold. With a cipher attached, bytes are read from the file
// in whole cipher blocks and decrypted in place; the surplus of one read serves the next.
#pragma once

#include <cstdint>

#include "platform/memory.h"

class DiskFile;
struct AesDecryptor;

class HeaderBuffer {
public:
    HeaderBuffer(DiskFile& source, AesDecryptor* headerCipher)
        : file(source), cipher(headerCipher) {}

    // Reads `count` more header bytes from the file. Returns the number of valid bytes added: all
    // of them, or fewer at the end of the file (with a cipher: all or none).
    int ReadFromFile(int count);

    uint8_t GetU8();
    uint16_t GetU16();
    uint32_t GetU32();
    // Copies `count` bytes to `out` (zeros past the valid bytes).
    void GetBytes(uint8_t* out, int count);
    void Skip(int count);

    int Position() const { return position; }
    int ValidBytes() const { return validBytes; }
    const uint8_t* Data() const { return bytes.Data(); }

private:
    DiskFile& file;
    AesDecryptor* cipher;
    GrowableArray<uint8_t> bytes;  // with a cipher it also holds decrypted bytes not yet counted
    int validBytes = 0;
    int position = 0;
};
