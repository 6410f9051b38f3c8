// fuzz/lz_decoder_fuzz.cpp - the LZ decoder (with its filter records and PPM blocks) on arbitrary
// packed bytes. The first byte picks the version and whether a second, solid entry follows on
// the same decoder; the next three give the unpacked size. The decoder must never hand out more
// than the unpacked size, whatever the stream says.
#include <cstdlib>
#include <cstring>

#include "fuzz_target.h"
#include "support/scripted_ui.h"
#include "unpack/lz_decoder.h"

namespace {

struct MemoryIo {
    const uint8_t* data;
    size_t size;
    size_t position;
    int64_t written;
};

int ReadPacked(void* context, uint8_t* buf, int count) {
    auto* io = static_cast<MemoryIo*>(context);
    size_t left = io->size - io->position;
    size_t n = static_cast<size_t>(count) < left ? static_cast<size_t>(count) : left;
    memcpy(buf, io->data + io->position, n);
    io->position += n;
    return static_cast<int>(n);
}

void WritePlain(void* context, const uint8_t*, int count) {
    static_cast<MemoryIo*>(context)->written += count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    fuzz::ResetProcessState();
    int version = (data[0] & 1) ? 36 : 29;
    bool twoEntries = (data[0] & 2) != 0;
    // Up to 16 MiB, so that a stream can wrap the window several times.
    int64_t unpackedSize = static_cast<int64_t>(data[1]) | static_cast<int64_t>(data[2]) << 8 |
                           static_cast<int64_t>(data[3]) << 16;
    MemoryIo io{data + 4, size - 4, 0, 0};
    PackedIo packedIo{&io, ReadPacked, WritePlain};

    LzDecoder decoder;
    decoder.Create(packedIo);
    decoder.SetWindow(nullptr);
    for (int entry = 0; entry < (twoEntries ? 2 : 1); entry++) {
        io.written = 0;
        decoder.SetUnpackedSize(unpackedSize);
        decoder.Decode(version, entry > 0);
        if (io.written > unpackedSize) abort();
    }
    return 0;
}
