// unpack/standard_filters.cpp - the native routines of the standard filters.
#include "unpack/standard_filters.h"

#include <cstdlib>
#include <cstring>

#include "crypt/byte_order.h"

namespace {

constexpr uint8_t X86_CALL = 0xE8;
constexpr uint8_t X86_JUMP = 0xE9;
// Call targets were made absolute modulo this size by the encoder.
constexpr uint32_t X86_ADDRESS_SPACE = 0x1000000;

constexpr uint32_t IA64_BUNDLE_BYTES = 16;
// Which of the three instruction slots of a bundle may hold a branch, by template 0x10..0x1F.
constexpr uint8_t IA64_BRANCH_SLOTS[16] = {4, 4, 6, 6, 0, 0, 7, 7, 4, 4, 0, 0, 4, 4, 0, 0};
constexpr uint32_t IA64_BRANCH_OPCODE = 5;

constexpr uint8_t UPCASE_ESCAPE = 2;

uint32_t BitField(const uint8_t* p, uint32_t bit, uint32_t width) {
    return (LoadLe32(p + bit / 8) >> (bit % 8)) & ((1u << width) - 1);
}

void SetBitField(uint8_t* p, uint32_t bit, uint32_t width, uint32_t value) {
    uint32_t mask = ((1u << width) - 1) << (bit % 8);
    uint32_t word = LoadLe32(p + bit / 8);
    StoreLe32(p + bit / 8, (word & ~mask) | ((value << (bit % 8)) & mask));
}

}  // namespace

void X86Decode(uint8_t* data, uint32_t size, uint32_t fileOffset, bool jumpsToo) {
    if (size <= 4) return;
    // Opcodes are looked for before the last four bytes. Calls and jumps are rare, so memchr
    // finds the next of each, and a hit is looked for again only once the scan has passed it.
    uint8_t* const end = data + size - 4;
    auto find = [end](uint8_t* from, uint8_t opcode) {
        void* hit = from < end ? memchr(from, opcode, static_cast<size_t>(end - from)) : nullptr;
        return hit != nullptr ? static_cast<uint8_t*>(hit) : end;
    };
    uint8_t* nextCall = find(data, X86_CALL);
    uint8_t* nextJump = jumpsToo ? find(data, X86_JUMP) : end;
    for (;;) {
        uint8_t* p = nextCall < nextJump ? nextCall : nextJump;
        if (p >= end) return;
        p++;
        // The position after the opcode, in the file.
        uint32_t offset = static_cast<uint32_t>(p - data) + fileOffset;
        uint32_t address = LoadLe32(p);
        if (address & 0x80000000u) {
            // A negative target that the encoder moved into the address space.
            if (((address + offset) & 0x80000000u) == 0) StoreLe32(p, address + X86_ADDRESS_SPACE);
        } else if (address < X86_ADDRESS_SPACE) {
            StoreLe32(p, address - offset);
        }
        p += 4;  // the address bytes are never opcodes
        if (nextCall < p) nextCall = find(p, X86_CALL);
        if (jumpsToo && nextJump < p) nextJump = find(p, X86_JUMP);
    }
}

void Ia64Decode(uint8_t* data, uint32_t size, uint32_t bundleIndex) {
    // A bundle is handled while 21 bytes from its start remain (its last field is read as a
    // 32-bit word at byte 15).
    if (size <= 21) return;
    for (uint32_t p = 0; p < size - 21; p += IA64_BUNDLE_BYTES, bundleIndex++) {
        uint8_t* bundle = data + p;
        uint32_t templ = bundle[0] & 0x1F;
        if (templ < 0x10) continue;
        uint32_t slots = IA64_BRANCH_SLOTS[templ - 0x10];
        for (uint32_t slot = 0; slot < 3; slot++) {
            if (!(slots & (1u << slot))) continue;
            uint32_t start = 5 + 41 * slot;
            if (BitField(bundle, start + 37, 4) != IA64_BRANCH_OPCODE) continue;
            uint32_t target = BitField(bundle, start + 13, 20);
            SetBitField(bundle, start + 13, 20, (target - bundleIndex) & 0xFFFFF);
        }
    }
}

void DeltaDecode(uint8_t* data, uint32_t size, uint32_t channels) {
    const uint8_t* src = data;
    uint8_t* dst = data + size;
    // Channels past the size get no bytes; stopping there keeps a huge count from looping, and
    // the 64-bit index from wrapping back into the output.
    uint32_t usedChannels = channels < size ? channels : size;
    for (uint32_t c = 0; c < usedChannels; c++) {
        uint8_t value = 0;
        for (uint64_t d = c; d < size; d += channels) {
            value = static_cast<uint8_t>(value - *src++);
            dst[d] = value;
        }
    }
}

namespace {
// The prediction from the byte before (left), the one above (from the row before, one pixel on)
// and the one before that: whichever is closest to left + above - aboveLeft.
inline uint32_t RgbPredict(int32_t left, int32_t above, int32_t aboveLeft) {
    int32_t pa = abs(above - aboveLeft), pb = abs(left - aboveLeft);
    int32_t pc = abs(left + above - 2 * aboveLeft);
    int32_t p = pb <= pc ? above : aboveLeft;
    return static_cast<uint32_t>(pa <= pb && pa <= pc ? left : p);
}
}  // namespace

void RgbDecode(uint8_t* data, uint32_t size, uint32_t stride, uint32_t colourPos) {
    const uint8_t* src = data;
    uint8_t* dst = data + size;
    // The byte above is `back` bytes behind: u = i - back. A stride below 3 or one past the
    // signed range would point ahead of the output or outside it; such rows count as absent.
    const int64_t back = static_cast<int32_t>(stride - 3);
    for (uint32_t c = 0; c < 3; c++) {
        uint32_t value = 0;
        uint32_t i = c;
        if (back >= 0) {
            // The first row has nothing above; after it the row above is always inside.
            for (; i < size && i < back + 3; i += 3) {
                value = (value - *src++) & 0xFF;
                dst[i] = static_cast<uint8_t>(value);
            }
            for (; i < size; i += 3) {
                const uint8_t* up = dst + i - back;
                value = (RgbPredict(static_cast<int32_t>(value), up[0], up[-3]) - *src++) & 0xFF;
                dst[i] = static_cast<uint8_t>(value);
            }
            continue;
        }
        for (; i < size; i += 3) {
            int64_t u = i - back;
            uint32_t predicted = value;
            if (u >= 3 && u < size)
                predicted = RgbPredict(static_cast<int32_t>(value), dst[u], dst[u - 3]);
            value = (predicted - *src++) & 0xFF;
            dst[i] = static_cast<uint8_t>(value);
        }
    }
    if (size < 3) return;
    for (uint32_t i = colourPos; i < size - 2; i += 3) {
        uint8_t green = dst[i + 1];
        dst[i] = static_cast<uint8_t>(dst[i] + green);
        dst[i + 2] = static_cast<uint8_t>(dst[i + 2] + green);
    }
}

uint8_t AudioPredictor::Decode(uint8_t x) {
    d3 = d2;
    d2 = delta - d1;
    d1 = delta;
    int32_t sum = 8 * static_cast<int32_t>(value) + k1 * d1 + k2 * d2 + k3 * d3;
    uint32_t predicted = (static_cast<uint32_t>(sum) >> 3) & 0xFF;
    uint32_t previous = value;
    value = (predicted - x) & 0xFF;
    delta = static_cast<int8_t>(value - previous);

    int32_t e = static_cast<int8_t>(x) * 8;
    errors[0] += static_cast<uint32_t>(abs(e));
    errors[1] += static_cast<uint32_t>(abs(e - d1));
    errors[2] += static_cast<uint32_t>(abs(e + d1));
    errors[3] += static_cast<uint32_t>(abs(e - d2));
    errors[4] += static_cast<uint32_t>(abs(e + d2));
    errors[5] += static_cast<uint32_t>(abs(e - d3));
    errors[6] += static_cast<uint32_t>(abs(e + d3));
    if (count % 32 == 0) {
        int best = 0;
        for (int i = 1; i < 7; i++) {
            if (errors[i] < errors[best]) best = i;
        }
        for (uint32_t& sumOfErrors : errors)
            sumOfErrors = 0;
        // Candidate 2n - 1 lowers weight n, 2n raises it, within -17..16.
        int32_t* weights[3] = {&k1, &k2, &k3};
        if (best > 0) {
            int32_t& k = *weights[(best - 1) / 2];
            if (best % 2 == 1) {
                if (k >= -16) k--;
            } else {
                if (k < 16) k++;
            }
        }
    }
    count++;
    return static_cast<uint8_t>(value);
}

void AudioDecode(uint8_t* data, uint32_t size, uint32_t channels) {
    const uint8_t* src = data;
    uint8_t* dst = data + size;
    uint32_t usedChannels = channels < size ? channels : size;
    for (uint32_t c = 0; c < usedChannels; c++) {
        AudioPredictor predictor = {};
        for (uint64_t i = c; i < size; i += channels)
            dst[i] = predictor.Decode(*src++);
    }
}

uint32_t UpcaseDecode(uint8_t* data, uint32_t size) {
    uint32_t s = 0, d = size;
    while (s < size) {
        uint8_t b = data[s++];
        if (b == UPCASE_ESCAPE) {
            // An escape as the last input byte reads the first output byte, as the program does.
            b = data[s++];
            if (b != UPCASE_ESCAPE) b = static_cast<uint8_t>(b - 32);
        }
        data[d++] = b;
    }
    return d - size;
}

void RunStandardFilter(StandardFilterType type, uint8_t* memory, const uint32_t* registers) {
    uint32_t size = registers[REGISTER_BLOCK_LENGTH];
    uint32_t fileOffset = registers[REGISTER_FILE_OFFSET];
    uint8_t* globals = memory + GLOBAL_AREA;
    switch (type) {
    case FILTER_X86_CALL:
    case FILTER_X86_CALL_JUMP:
        if (size < CODE_FILTER_LIMIT) {
            X86Decode(memory, size, fileOffset, type == FILTER_X86_CALL_JUMP);
        }
        break;
    case FILTER_IA64:
        if (size < CODE_FILTER_LIMIT) Ia64Decode(memory, size, fileOffset / IA64_BUNDLE_BYTES);
        break;
    case FILTER_DELTA:
    case FILTER_RGB:
    case FILTER_AUDIO:
        StoreLe32(globals + GLOBAL_OUTPUT_ADDRESS, size);
        if (size >= DATA_FILTER_LIMIT) break;
        if (type == FILTER_DELTA) {
            DeltaDecode(memory, size, registers[0]);
        } else if (type == FILTER_RGB) {
            RgbDecode(memory, size, registers[0], registers[1]);
        } else {
            AudioDecode(memory, size, registers[0]);
        }
        break;
    case FILTER_UPCASE:
        if (size >= DATA_FILTER_LIMIT) break;
        StoreLe32(globals + GLOBAL_BLOCK_LENGTH, UpcaseDecode(memory, size));
        StoreLe32(globals + GLOBAL_OUTPUT_ADDRESS, size);
        break;
    default:
        break;
    }
}
