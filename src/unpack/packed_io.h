// unpack/packed_io.h - the seam through which a decoder pulls packed bytes and hands out plain
// ones.
//
// The decoders know nothing of archives, volumes, ciphers or output files: the extraction layer
// fills a PackedIo for its PackedStream, tests fill one over memory. The context pointer is passed
// back unchanged to both functions.
#pragma once

#include <cstdint>

struct PackedIo {
    void* context;
    // Places up to `count` packed bytes of the current entry in `buf` and returns how many it
    // placed. A short count is normal (end of a volume part, short file read). 0 means the entry's
    // packed data is used up; -1 means the input failed (closed archive, missing next volume). The
    // decoder treats both as the end of input. `buf` has room for `count` rounded up to a multiple
    // of 16, because the stream decrypts in whole cipher blocks in place.
    int (*readPacked)(void* context, uint8_t* buf, int count);
    // Takes `count` finished plain bytes; they are valid only during the call.
    void (*writePlain)(void* context, const uint8_t* data, int count);
};
