// fuzz/ppm_model_fuzz.cpp - PPM blocks on arbitrary bytes, through the decoder's real path: the
// block header (flags, model memory, escape byte), the range coder and the context model, escape
// codes, filter records read through the model, and switches to LZ blocks and back. The first
// byte says whether a second, solid entry follows on the same decoder (bit 1); the next three
// give the unpacked size, as for the LZ decoder target; the stream always starts with a PPM block.
// The sanitizers see any step outside the model's memory block; the output must stay within the
// unpacked size.
#include <vector>

#include "fuzz_target.h"
#include "unpack/lz_format.h"

// The first block's model has 1 to 4 MiB: small enough to start in a moment and to fill up
// within an input, so that the restart of a model whose memory runs out is reached too.
constexpr int FIRST_MODEL_MEMORY_CHOICES = 4;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    fuzz::ResetProcessState();
    bool twoEntries = (data[0] & 2) != 0;
    int64_t unpackedSize = static_cast<int64_t>(data[1]) | static_cast<int64_t>(data[2]) << 8 |
                           static_cast<int64_t>(data[3]) << 16;
    std::vector<uint8_t> stream(data + 4, data + size);
    stream[0] |= TABLE_HEADER_PPM >> 8;  // the block header's flags byte
    if ((stream[0] & PPM_FLAG_RESET) != 0 && stream.size() > 1)
        stream[1] %= FIRST_MODEL_MEMORY_CHOICES;  // the memory byte: MiB less one
    fuzz::DecodeEntries(stream.data(), stream.size(), UNP_VERSION_36, twoEntries, unpackedSize);
    return 0;
}
