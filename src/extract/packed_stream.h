// extract/packed_stream.h - the pipe from an entry's packed bytes in the archive to its output.
//
// On the input side the stream hands a decoder (or the stored-copy loop) the packed bytes of one
// entry: never more than `packedLeft` from the current volume, decrypted in place, with a CRC of
// the packed bytes for entries that go on in the next volume. On the output side it writes the
// plain bytes to a file or a memory buffer (or drops them in test mode) and keeps their CRC. Both
// sides report progress and poll for a user break. The CRC registers run without the final
// complement: a stored CRC matches when it equals the complemented register.
#pragma once

#include <cstdint>

#include "crypt/aes_decryptor.h"
#include "unpack/packed_io.h"

class ArchiveReader;
class DiskFile;
struct FileEntry;

// Size of the buffer the stored-copy loop reads through.
constexpr int STORED_COPY_BUFFER = 65536;

class PackedStream {
public:
    PackedStream() { Reset(); }
    PackedStream(const PackedStream&) = delete;
    PackedStream& operator=(const PackedStream&) = delete;

    // Every field but the memory target and `archiveSize` to its reset value.
    void Reset();
    // Stores each pointer that is not null.
    void Attach(ArchiveReader* input, DiskFile* outputFile);
    // `version` is the entry's unpack version for an encrypted entry, 0 for a plain one; with an
    // empty password the bytes pass undecrypted. `salt` may be null.
    void SetDecryption(uint8_t version, const char* password, const uint8_t* salt,
                       bool versionSwitch);
    void SetMemoryTarget(uint8_t* buffer, uint32_t sizeBytes);

    // Up to `count` packed bytes into `buffer`, which has room for `count` rounded up to a multiple
    // of 16. 0 when the entry's packed data is used up; -1 when the input is closed or the next
    // volume is missing.
    int ReadPacked(uint8_t* buffer, int count);
    void WritePlain(const uint8_t* data, int count);
    // Copies a stored entry: drains its packed bytes but writes at most `unpackedSize` of them
    // (a negative size writes them all).
    void CopyStored(int64_t unpackedSize);

    // The seam a decoder reads and writes through; valid while this stream lives.
    PackedIo Io();

    bool toMemory;
    uint32_t memRemaining = 0;
    uint8_t* memCursor = nullptr;
    int64_t packedLeft;
    bool showProgress;
    bool testMode;
    bool skipCrc;
    ArchiveReader* archive;
    DiskFile* output;
    // The header whose flags decide the packed CRC; null means the archive's fileEntry.
    FileEntry* entry;
    AesDecryptor cipher;
    char command;
    bool continuesInNextVolume;
    bool nextVolumeMissing;
    int64_t archiveSize = 0;
    int64_t packedRead;
    int64_t plainWritten;
    uint32_t plainCrc;
    uint32_t packedCrc;
    uint8_t decryptVersion;
};
