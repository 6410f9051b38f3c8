// Helpers for the LZ decoder tests: a PackedIo over memory, a decoder bound to it, stream pieces
// written from the format's rules, and the bytes a stream must decode to.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "support/bit_writer.h"
#include "unpack/lz_decoder.h"

// Serves `packed` in pieces of at most `chunk` bytes; -1 once `failAfter` bytes were served.
struct MemoryIo {
    std::vector<uint8_t> packed;
    size_t readPos = 0;
    int chunk = 1 << 30;
    size_t failAfter = SIZE_MAX;
    int readCalls = 0;
    std::vector<uint8_t> out;

    static int Read(void* context, uint8_t* buf, int count) {
        auto* self = static_cast<MemoryIo*>(context);
        self->readCalls++;
        // This runs inside the decoder, which is built without exceptions: report and refuse.
        if (count % 16 != 0) {
            ADD_FAILURE() << "reads must stay cipher-block aligned, got " << count;
            return -1;
        }
        if (self->readPos >= self->failAfter) return -1;
        size_t n = std::min({static_cast<size_t>(count), static_cast<size_t>(self->chunk),
                             self->packed.size() - self->readPos, self->failAfter - self->readPos});
        std::copy_n(self->packed.begin() + static_cast<long>(self->readPos), n, buf);
        self->readPos += n;
        return static_cast<int>(n);
    }
    static void Write(void* context, const uint8_t* data, int count) {
        auto* self = static_cast<MemoryIo*>(context);
        self->out.insert(self->out.end(), data, data + count);
    }
};

// A decoder with its own window over a MemoryIo; the window survives between entries.
class TestDecoder {
public:
    TestDecoder() : io(std::make_unique<MemoryIo>()), decoder(std::make_unique<LzDecoder>()) {
        decoder->Create(PackedIo{io.get(), MemoryIo::Read, MemoryIo::Write});
        decoder->SetWindow(nullptr);
    }
    // Decodes one entry and returns what it wrote.
    std::vector<uint8_t> Decode(const std::vector<uint8_t>& packed, int64_t unpackedSize,
                                bool solid = false, int version = UNP_VERSION_29,
                                int chunk = 1 << 30) {
        io->packed = packed;
        io->readPos = 0;
        io->chunk = chunk;
        io->out.clear();
        decoder->SetUnpackedSize(unpackedSize);
        decoder->Decode(version, solid);
        return io->out;
    }
    MemoryIo& Io() { return *io; }

private:
    std::unique_ptr<MemoryIo> io;
    std::unique_ptr<LzDecoder> decoder;
};

// What a stream must decode to: literals and LZ copies, kept apart from the decoder's code.
struct Expected {
    std::vector<uint8_t> bytes;
    void Literal(uint8_t b) { bytes.push_back(b); }
    void Copy(uint32_t length, uint32_t distance) {
        for (uint32_t i = 0; i < length; i++)
            bytes.push_back(bytes[bytes.size() - distance]);
    }
};

// Main symbol 256 with the entry-end bits: 0 (no new table now), then whether the next solid
// entry starts with a table block.
inline void PutEntryEnd(BitWriter& w, const LzCodes& codes, bool nextEntryHasTable = false) {
    codes.PutMain(w, SYMBOL_BLOCK_END);
    w.Put(0, 1);                  // not a new table block: the entry ends
    w.Put(nextEntryHasTable, 1);  // next solid entry starts with a table block
}

// A long match (symbols 271..298) of `length` bytes at `distance`, fields chosen by the slot
// tables. The length includes the bonus that the distance earns.
inline void PutLongMatch(BitWriter& w, const LzCodes& codes, uint32_t length, uint32_t distance) {
    uint32_t sent =
        length - (distance >= LENGTH_BONUS_DISTANCE_1) - (distance >= LENGTH_BONUS_DISTANCE_2);
    int j = LENGTH_SLOTS - 1;
    while (LENGTH_SLOT_TABLE.base[j] + LONG_MATCH_MIN_LENGTH > sent)
        j--;
    uint32_t lengthExtra = sent - LENGTH_SLOT_TABLE.base[j] - LONG_MATCH_MIN_LENGTH;
    if (lengthExtra >> LENGTH_SLOT_TABLE.bits[j]) throw std::invalid_argument("length too long");
    codes.PutMain(w, SYMBOL_LENGTH_FIRST + j);
    w.Put(lengthExtra, LENGTH_SLOT_TABLE.bits[j]);

    int d = DISTANCE_SYMBOLS - 1;
    while (DISTANCE_SLOT_TABLE.base[d] + DISTANCE_BIAS > distance)
        d--;
    uint32_t extra = distance - DISTANCE_SLOT_TABLE.base[d] - DISTANCE_BIAS;
    int bits = DISTANCE_SLOT_TABLE.bits[d];
    codes.PutDistance(w, d);
    if (d < LOW_DISTANCE_FIRST_SLOT) {
        w.Put(extra, bits);
    } else {
        if (bits > LOW_DISTANCE_BITS) w.Put(extra >> LOW_DISTANCE_BITS, bits - LOW_DISTANCE_BITS);
        codes.PutLowDistance(w, static_cast<int>(extra & LOW_DISTANCE_MASK));
    }
}

inline std::vector<uint8_t> PseudoRandomBytes(size_t count, uint32_t seed) {
    std::vector<uint8_t> bytes(count);
    for (auto& b : bytes) {
        seed = seed * 1664525 + 1013904223;
        b = static_cast<uint8_t>(seed >> 24);
    }
    return bytes;
}

// A stream that starts with the table block of `codes` and writes `bytes` as literals.
inline BitWriter StreamWithLiterals(const LzCodes& codes, const std::vector<uint8_t>& bytes,
                                    Expected& e) {
    BitWriter w;
    codes.PutTableBlock(w);
    for (uint8_t b : bytes) {
        codes.PutMain(w, b);
        e.Literal(b);
    }
    return w;
}
