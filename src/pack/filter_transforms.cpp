// pack/filter_transforms.cpp - the standard filters run backwards, mirroring the decoder's
// routines step by step (prediction state is built from the original bytes, which are exactly
// what the decoder has rebuilt at the same point).
#include "pack/filter_transforms.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "crypt/byte_order.h"

void EncodeX86(uint8_t* data, uint32_t size, uint32_t outputPosition, bool jumps) {
    if (size <= 4) return;
    // The decoder maps a stored value a at operand position o (a < 0 and a + o >= 0) to
    // a + 0x1000000, (0 <= a < 0x1000000) to a - o, and leaves any other value. So an original
    // x in [-o, 0x1000000 - o) is stored as x + o, one in [0x1000000 - o, 0x1000000) as
    // x - 0x1000000, and the rest as they are.
    constexpr int64_t RANGE = 0x1000000;
    for (uint32_t p = 0; p < size - 4;) {
        const uint8_t opcode = data[p++];
        if (opcode != 0xE8 && !(jumps && opcode == 0xE9)) continue;
        const int64_t o = int64_t{outputPosition} + p;
        const int64_t x = int32_t(LoadLe32(data + p));
        if (x >= -o && x < RANGE - o) {
            StoreLe32(data + p, uint32_t(x + o));
        } else if (x >= RANGE - o && x < RANGE) {
            StoreLe32(data + p, uint32_t(x - RANGE));
        }
        p += 4;
    }
}

void EncodeDelta(const uint8_t* data, uint32_t size, uint32_t channels, uint8_t* out) {
    uint32_t s = 0;
    for (uint32_t c = 0; c < channels; c++) {
        uint8_t previous = 0;
        for (uint32_t i = c; i < size; i += channels) {
            out[s++] = uint8_t(previous - data[i]);
            previous = data[i];
        }
    }
}

void EncodeRgb(const uint8_t* data, uint32_t size, uint32_t rowBytes, uint32_t greenOffset,
               uint8_t* out) {
    // The decoder predicts from its output before it adds green back: rebuild that first.
    std::vector<uint8_t> plain(data, data + size);
    for (uint32_t i = greenOffset; i + 2 < size; i += 3) {
        plain[i] = uint8_t(data[i] - data[i + 1]);
        plain[i + 2] = uint8_t(data[i + 2] - data[i + 1]);
    }
    const int64_t upperRight = int64_t{rowBytes} - 3;
    uint32_t s = 0;
    for (uint32_t c = 0; c < 3; c++) {
        uint32_t left = 0;
        for (uint32_t i = c; i < size; i += 3) {
            uint32_t prediction = left;
            const int64_t u = int64_t{i} - upperRight;
            if (u >= 3) {
                const int a = plain[u];
                const int b = plain[u - 3];
                const int v = int(left);
                const int q = v + a - b;
                const int pa = abs(q - v), pb = abs(q - a), pc = abs(q - b);
                prediction = uint32_t(pa <= pb && pa <= pc ? v : pb <= pc ? a : b);
            }
            out[s++] = uint8_t(prediction - plain[i]);
            left = plain[i];
        }
    }
}

void EncodeAudio(const uint8_t* data, uint32_t size, uint32_t channels, uint8_t* out) {
    uint32_t s = 0;
    for (uint32_t c = 0; c < channels; c++) {
        uint32_t previous = 0;
        int delta = 0, d1 = 0, d2 = 0, d3 = 0, k1 = 0, k2 = 0, k3 = 0;
        uint32_t errors[7] = {};
        uint32_t count = 0;
        for (uint32_t i = c; i < size; i += channels, count++) {
            d3 = d2;
            d2 = delta - d1;
            d1 = delta;
            const uint32_t sum = uint32_t(8 * int(previous) + k1 * d1 + k2 * d2 + k3 * d3);
            const uint8_t prediction = uint8_t(sum >> 3);
            const uint8_t x = uint8_t(prediction - data[i]);
            out[s++] = x;
            delta = int8_t(uint8_t(data[i] - previous));
            previous = data[i];

            const int e = int(int8_t(x)) * 8;
            errors[0] += uint32_t(abs(e));
            errors[1] += uint32_t(abs(e - d1));
            errors[2] += uint32_t(abs(e + d1));
            errors[3] += uint32_t(abs(e - d2));
            errors[4] += uint32_t(abs(e + d2));
            errors[5] += uint32_t(abs(e - d3));
            errors[6] += uint32_t(abs(e + d3));
            if (count % 32 != 0) continue;
            int best = 0;
            for (int j = 1; j < 7; j++) {
                if (errors[j] < errors[best]) best = j;
            }
            for (uint32_t& sumOfErrors : errors)
                sumOfErrors = 0;
            switch (best) {
            case 1:
                if (k1 >= -16) k1--;
                break;
            case 2:
                if (k1 < 16) k1++;
                break;
            case 3:
                if (k2 >= -16) k2--;
                break;
            case 4:
                if (k2 < 16) k2++;
                break;
            case 5:
                if (k3 >= -16) k3--;
                break;
            case 6:
                if (k3 < 16) k3++;
                break;
            default:
                break;
            }
        }
    }
}

void ApplyInverseFilters(uint8_t* data, const std::vector<FilterStretch>& stretches) {
    std::vector<uint8_t> out;
    for (const FilterStretch& s : stretches) {
        uint8_t* stretch = data + s.start;
        out.resize(s.length);
        switch (s.type) {
        case FILTER_X86_CALL:
        case FILTER_X86_CALL_JUMP:
            // The decoder passes the stretch's output position in the entry.
            EncodeX86(stretch, s.length, uint32_t(s.start), s.type == FILTER_X86_CALL_JUMP);
            continue;
        case FILTER_DELTA:
            EncodeDelta(stretch, s.length, s.parameter, out.data());
            break;
        case FILTER_RGB:
            EncodeRgb(stretch, s.length, s.parameter, 0, out.data());
            break;
        case FILTER_AUDIO:
            EncodeAudio(stretch, s.length, s.parameter, out.data());
            break;
        default:
            continue;
        }
        std::copy(out.begin(), out.end(), stretch);
    }
}
