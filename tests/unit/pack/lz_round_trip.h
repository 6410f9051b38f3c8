// Round trips of the LZ encoder through the real decoder, over memory.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pack/lz_encoder.h"
#include "unpack/lz_decoder.h"

// One archive's worth of entries through one encoder and one decoder, as the archive writer and
// the extraction use them.
class LzRoundTrip {
public:
    explicit LzRoundTrip(int level) : decoder(std::make_unique<LzDecoder>()) {
        encoder = std::make_unique<LzEncoder>();
        encoder->Init(level);
        decoder->Create(PackedIo{this, Read, Write});
        decoder->SetWindow(nullptr);
    }

    // Packs `data` as the next entry, unpacks it, and returns the unpacked bytes. The packed
    // size of the last entry is in PackedSize().
    std::vector<uint8_t> Run(const std::vector<uint8_t>& data, bool solid) {
        encoder->EncodeEntry(data.data(), data.size(), solid, packed);
        readPos = 0;
        out.clear();
        decoder->SetUnpackedSize(int64_t(data.size()));
        decoder->Decode(UNP_VERSION_29, solid);
        return out;
    }
    size_t PackedSize() const { return packed.size(); }
    void SetFilters(const FilterOption& option) { encoder->SetFilters(option); }
    // Packed input the decoder did not read: it must stop at the entry end, not at the data end.
    size_t UnreadPacked() const { return packed.size() - readPos; }

private:
    static int Read(void* context, uint8_t* buf, int count) {
        auto* self = static_cast<LzRoundTrip*>(context);
        const size_t n = std::min(size_t(count), self->packed.size() - self->readPos);
        memcpy(buf, self->packed.data() + self->readPos, n);
        self->readPos += n;
        return int(n);
    }
    static void Write(void* context, const uint8_t* data, int count) {
        auto* self = static_cast<LzRoundTrip*>(context);
        self->out.insert(self->out.end(), data, data + count);
    }

    std::unique_ptr<LzEncoder> encoder;
    std::unique_ptr<LzDecoder> decoder;
    std::vector<uint8_t> packed;
    size_t readPos = 0;
    std::vector<uint8_t> out;
};

// Deterministic test data.
inline uint32_t NextRandom(uint32_t& seed) {
    // xorshift32: no short cycles in any bit, unlike the low bits of a power-of-two LCG.
    seed += seed == 0;
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return seed;
}

inline std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed) {
    std::vector<uint8_t> v(size);
    for (auto& b : v) b = uint8_t(NextRandom(seed));
    return v;
}

// Text-like data: words from a small vocabulary, so that matches of every length and distance
// occur, with a few random bytes mixed in.
inline std::vector<uint8_t> WordSoup(size_t size, uint32_t seed) {
    static const char* const words[] = {"the ", "archive ", "window ", "match ", "length ",
                                        "distance ", "of ", "and ", "symbol ", "table\n",
                                        "recent ", "block ", "entry ", "solid ", "code "};
    std::vector<uint8_t> v;
    while (v.size() < size) {
        const uint32_t r = NextRandom(seed);
        if (r % 17 == 0) {
            v.push_back(uint8_t(r >> 8));
        } else {
            const char* w = words[r % 15];
            v.insert(v.end(), w, w + strlen(w));
        }
    }
    v.resize(size);
    return v;
}
