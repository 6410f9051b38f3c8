// extract/packed_stream.cpp - the pipe from an entry's packed bytes in the archive to its output.
#include "extract/packed_stream.h"

#include "archive/archive_reader.h"
#include "crypt/crc32.h"
#include "crypt/key_setup.h"
#include "extract/volume_switch.h"
#include "interaction/error_report.h"
#include "interaction/user_interface.h"
#include "platform/memory.h"
#include "platform/text.h"

// Both CRC registers restart at CRC32_INIT. The memory cursor, its remaining room and archiveSize
// keep their values.
void PackedStream::Reset() {
    toMemory = false;
    packedLeft = 0;
    showProgress = true;
    testMode = false;
    skipCrc = false;
    archive = nullptr;
    output = nullptr;
    entry = nullptr;
    command = 0;
    continuesInNextVolume = false;
    nextVolumeMissing = false;
    packedRead = 0;
    plainWritten = 0;
    plainCrc = CRC32_INIT;
    packedCrc = CRC32_INIT;
    decryptVersion = 0;
}

// A null argument leaves that side unchanged, so input and output can be attached separately.
void PackedStream::Attach(ArchiveReader* input, DiskFile* outputFile) {
    if (input != nullptr) archive = input;
    if (outputFile != nullptr) output = outputFile;
}

void PackedStream::SetDecryption(uint8_t version, const char* password, const uint8_t* salt,
                                 bool versionSwitch) {
    // decryptVersion 0 makes ReadPacked skip decryption. The key is still set up, with "" for a
    // null password.
    decryptVersion = password != nullptr && password[0] != 0 ? version : 0;
    SetupKey(cipher, password != nullptr ? password : "", salt, versionSwitch,
             version < UNP_VERSION_29);
}

// Writes go to this buffer until Reset clears toMemory.
void PackedStream::SetMemoryTarget(uint8_t* buffer, uint32_t sizeBytes) {
    toMemory = true;
    memCursor = buffer;
    memRemaining = sizeBytes;
}

int PackedStream::ReadPacked(uint8_t* buffer, int count) {
    if (archive == nullptr) return -1;
    // Once an entry's packed bytes are used up, the decoder still asks for more before every
    // symbol it decodes from the end of its buffer (for a small file, every symbol of it): such an
    // ask reads nothing, so it reports no progress and dispatches no message either.
    if (packedLeft == 0 && !continuesInNextVolume && count > 0) return archive->IsOpen() ? 0 : -1;
    const FileEntry& header = entry != nullptr ? *entry : archive->fileEntry;
    int total = 0;
    uint8_t* cursor = buffer;
    while (count > 0) {
        // Example: packedLeft 100 and count 4096 read 100 bytes. If the entry continues, the next
        // volume sets a new packedLeft and the loop fills the remaining 3996.
        const int wanted = packedLeft < count ? static_cast<int>(packedLeft) : count;
        if (!archive->IsOpen()) return -1;
        const int got = archive->Read(cursor, wanted);
        if (got < 0) return -1;
        // Only a part followed by another carries a CRC of its packed bytes; OpenNextVolume
        // compares it against that part's stored CRC.
        if ((header.flags & FILE_CONT_NEXT) != 0) packedCrc = Crc32Update(packedCrc, cursor, got);
        packedRead += got;
        total += got;
        cursor += got;
        count -= got;
        packedLeft -= got;
        if (packedLeft == 0 && continuesInNextVolume) {
            // On success OpenNextVolume resets packedLeft, packedRead and packedCrc for the new
            // part.
            if (!OpenNextVolume(*archive, this, command)) {
                nextVolumeMissing = true;
                return -1;
            }
            if (count > 0) continue;
        }
        // A short read, or a part with no continuation, returns what was read so far.
        break;
    }
    if (showProgress) {
        SetProgress(static_cast<uint64_t>(archiveSize),
                    static_cast<uint64_t>(archive->blockStart + packedRead),
                    static_cast<uint64_t>(archive->fileEntry.unpSize),
                    static_cast<uint64_t>(plainWritten));
    }
    if (decryptVersion != 0) {
        // Decryption works on whole 16-byte blocks: total 100 decrypts 112 bytes, which is why the
        // buffer needs that room.
        const int rounded = (total + AES_BLOCK_BYTES - 1) / AES_BLOCK_BYTES * AES_BLOCK_BYTES;
        DecryptBlocks(cipher, buffer, rounded);
    }
    // May end the process when a stop was requested.
    PollUserBreak();
    return total;
}

void PackedStream::WritePlain(const uint8_t* data, int count) {
    if (toMemory) {
        // A write that does not fit is dropped whole, yet it is still counted in plainWritten and
        // the CRC.
        if (static_cast<uint32_t>(count) <= memRemaining) {
            CopyBytes(memCursor, data, count);
            memCursor += count;
            memRemaining -= count;
        }
    } else if (!testMode && output != nullptr) {
        output->Write(data, count);
    }
    plainWritten += count;
    if (!skipCrc) plainCrc = Crc32Update(plainCrc, data, count);
    PollUserBreak();
}

// Example: unpackedSize 10 with a first read of 65536 writes 10 bytes. Later reads write 0 but
// still drain the packed data.
void PackedStream::CopyStored(int64_t unpackedSize) {
    HeapOwner<uint8_t> buffer = HeapOwner<uint8_t>::AllocateOrDie(STORED_COPY_BUFFER);
    for (;;) {
        const int got = ReadPacked(buffer.Get(), STORED_COPY_BUFFER);
        // 0 means the packed data is used up; -1 means a closed input or a missing volume.
        if (got <= 0) break;
        const int kept =
            unpackedSize >= 0 && unpackedSize < got ? static_cast<int>(unpackedSize) : got;
        WritePlain(buffer.Get(), kept);
        if (unpackedSize >= 0) unpackedSize -= kept;
    }
}

namespace {

// Lets a decoder call back into the stream through the plain context pointer carried by PackedIo.
int ReadPackedThunk(void* context, uint8_t* buffer, int count) {
    return static_cast<PackedStream*>(context)->ReadPacked(buffer, count);
}

void WritePlainThunk(void* context, const uint8_t* data, int count) {
    static_cast<PackedStream*>(context)->WritePlain(data, count);
}

}  // namespace

PackedIo PackedStream::Io() {
    return PackedIo{this, ReadPackedThunk, WritePlainThunk};
}
