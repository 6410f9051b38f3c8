// fuzz/lz_decoder_fuzz.cpp - the LZ decoder (with its filter records and PPM blocks) on arbitrary
// packed bytes. The first byte picks the version and whether a second, solid entry follows on
// the same decoder; the next three give the unpacked size. The decoder must never hand out more
// than the unpacked size, whatever the stream says.
#include "fuzz_target.h"
#include "unpack/lz_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    fuzz::ResetProcessState();
    int version = (data[0] & 1) ? UNP_VERSION_36 : UNP_VERSION_29;
    bool twoEntries = (data[0] & 2) != 0;
    // Up to 16 MiB, so that a stream can wrap the window several times.
    int64_t unpackedSize = static_cast<int64_t>(data[1]) | static_cast<int64_t>(data[2]) << 8 |
                           static_cast<int64_t>(data[3]) << 16;
    fuzz::DecodeEntries(data + 4, size - 4, version, twoEntries, unpackedSize);
    return 0;
}
