// unpack/ppm_model.h - the PPM context model of PPM blocks, shared by the decoder and the encoder.
//
// A PPM model with information inheritance, binary contexts and secondary escape estimation.
// Contexts (12 bytes) and states (6 bytes) live in one PpmAllocator block and refer to each other
// by 32-bit offsets, so that memory use, and with it the moment the model runs out of memory and
// restarts, is the same for a given memory size on every platform. Encoder and decoder run the
// same update after every symbol and must stay in step bit for bit: a difference in one rounding
// or one allocation makes the decoder diverge.
//
// The decoder's path checks what it reads from the model memory before it follows it: the
// current context and every suffix it escapes to must lie above the text area and inside the
// block, state arrays too, and a decoded count must fall inside its total; otherwise -1, and the
// model stays unusable until it is started again.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>

#include "unpack/ppm_allocator.h"
#include "unpack/ppm_range_coder.h"

constexpr int PPM_MIN_ORDER = 2;
constexpr int PPM_MAX_ORDER = 64;

#pragma pack(push, 1)
struct PpmState {
    uint8_t symbol;
    uint8_t freq;
    uint32_t successor;  // a context, or a position in the text area while under construction
};
struct PpmContext {
    uint16_t numStats;
    uint16_t summFreq;  // with one symbol, that symbol's state starts here instead
    uint32_t stats;
    uint32_t suffix;
};
#pragma pack(pop)
static_assert(sizeof(PpmState) == 6 && sizeof(PpmContext) == PPM_UNIT_SIZE, "model record sizes");

namespace ppm_detail {

constexpr int MAX_FREQ = 124;
constexpr int PERIOD_BITS = 7;
constexpr int INTERVAL = 1 << PERIOD_BITS;
constexpr uint32_t BIN_SCALE = PPM_BIT_TOTAL;
constexpr uint16_t INIT_BIN_ESC[8] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3,
                                      0x64A1, 0x5ABC, 0x6632, 0x6051};
// Escape estimates of a binary context after a miss, by its probability / 1024.
constexpr uint8_t EXP_ESCAPE[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};
constexpr int SEE_ROWS = 25;
constexpr int SEE_COLUMNS = 16;

struct Tables {
    uint8_t symbolsToBinIndex[256];  // [numStats - 1] of a binary context's suffix
    uint8_t symbolsToSeeRow[256];    // [unmasked symbols - 1]
    uint8_t highBitFlag[256];        // 8 for symbols from 0x40 on
};

constexpr Tables MakeTables() {
    Tables t = {};
    for (int i = 0; i < 256; i++) {
        t.symbolsToBinIndex[i] = static_cast<uint8_t>(i == 0 ? 0 : i == 1 ? 2 : i < 11 ? 4 : 6);
        t.highBitFlag[i] = static_cast<uint8_t>(i < 0x40 ? 0 : 8);
    }
    // Rows 0..2 for 1..3 symbols, then each row covers one count more than the one before.
    int row = 3, left = 1, step = 1;
    for (int i = 0; i < 256; i++) {
        if (i < 3) {
            t.symbolsToSeeRow[i] = static_cast<uint8_t>(i);
            continue;
        }
        t.symbolsToSeeRow[i] = static_cast<uint8_t>(row);
        if (--left == 0) {
            left = ++step;
            row++;
        }
    }
    return t;
}
inline constexpr Tables TABLES = MakeTables();
static_assert(TABLES.symbolsToSeeRow[255] < SEE_ROWS, "every count has a row");

// A secondary escape estimate: an adaptive mean of the escape frequency.
struct SeeContext {
    uint16_t summ;
    uint8_t shift;
    uint8_t count;

    void Init(int value) {
        shift = PERIOD_BITS - 4;
        summ = static_cast<uint16_t>(value << shift);
        count = 4;
    }
    uint32_t Mean() {
        uint32_t mean = summ >> shift;
        summ = static_cast<uint16_t>(summ - mean);
        return mean + (mean == 0);
    }
    void Update() {
        if (shift < PERIOD_BITS && --count == 0) {
            summ = static_cast<uint16_t>(summ + summ);
            count = static_cast<uint8_t>(3 << shift++);
        }
    }
};

}  // namespace ppm_detail

class PpmModel {
public:
    PpmModel() = default;
    PpmModel(const PpmModel&) = delete;
    PpmModel& operator=(const PpmModel&) = delete;

    // Makes the memory hold memoryBytes (kept when it already does) and starts the model afresh
    // with maxOrder (PPM_MIN_ORDER..PPM_MAX_ORDER). False when the heap has no room.
    bool Start(uint32_t memoryBytes, int maxOrder);
    void Free();
    // The model can code: it was started, and neither freed nor stopped by damaged data since.
    bool HasContext() const { return minContext != nullptr; }
    uint32_t MemoryBytes() const { return alloc.SizeBytes(); }

    // The next symbol, or -1 when the input or the model memory is damaged.
    template <class Coder>
    int DecodeSymbol(Coder& coder);
    template <class Coder>
    void EncodeSymbol(Coder& coder, int symbol);

    // For tests that damage the model: the memory block and the current context's offset.
    uint8_t* MemoryForTest() const { return alloc.Base(); }
    uint32_t CurrentContextForTest() const { return alloc.Offset(minContext); }
    // How often the model ran out of memory and restarted since Start.
    uint32_t RestartsForTest() const { return restarts; }

private:
    using See = ppm_detail::SeeContext;

    PpmContext* Context(uint32_t offset) const {
        return reinterpret_cast<PpmContext*>(alloc.Base() + offset);
    }
    PpmState* States(uint32_t offset) const {
        return reinterpret_cast<PpmState*>(alloc.Base() + offset);
    }
    static PpmState* OneState(PpmContext* c) {
        return reinterpret_cast<PpmState*>(reinterpret_cast<uint8_t*>(c) + 2);
    }
    uint32_t Offset(const void* p) const { return alloc.Offset(p); }
    // Starts the fetch of model memory that the coder is about to read: the model is tens of
    // MiB, far beyond the cache, and the fetch then overlaps the coder's and the update's work.
    // A prefetch never faults, so a damaged offset does no harm.
    void Prefetch(uint32_t offset) const {
#if defined(__GNUC__)
        __builtin_prefetch(alloc.Base() + offset);
#else
        (void)offset;
#endif
    }
    // A context the decoder may read: above the text area, inside the block.
    bool ContextInRange(uint32_t offset) const {
        return offset > Offset(alloc.text) && offset <= alloc.SizeBytes() - PPM_UNIT_SIZE;
    }
    bool StatesInRange(const PpmContext* c) const {
        return c->numStats <= 256 && c->stats > Offset(alloc.text) &&
               c->stats <= alloc.SizeBytes() - c->numStats * sizeof(PpmState);
    }

    void RestartModel();
    void ClearMask() {
        escCount = 1;
        memset(charMask, 0, sizeof charMask);
    }
    void Rescale();
    PpmContext* CreateSuccessors(bool skip, PpmState* p1);
    void UpdateModel();
    void Update1(PpmState* p);
    void Update2(PpmState* p);
    uint16_t& BinaryProbability(PpmContext* c);
    See* MakeEscFreq(int unmasked, uint32_t* escFreq);
    // The common end of a coded symbol: the next context, directly or through the update.
    void NextContext();
    // A symbol that cannot be decoded leaves the model halfway through it: it cannot go on, and
    // a later block that would continue it fails to start.
    int Fail() {
        minContext = maxContext = nullptr;
        return -1;
    }

    PpmAllocator alloc;
    PpmContext* minContext = nullptr;
    PpmContext* maxContext = nullptr;
    PpmState* foundState = nullptr;
    int numMasked = 0;
    int initEsc = 0;
    int orderFall = 0;
    int32_t runLength = 0;
    int initRL = 0;
    int maxOrder = 0;
    uint8_t escCount = 0;
    uint8_t prevSuccess = 0;
    uint8_t hiBitsFlag = 0;
    uint8_t charMask[256] = {};
    uint16_t binSumm[128][64] = {};
    See see[ppm_detail::SEE_ROWS][ppm_detail::SEE_COLUMNS] = {};
    See dummySee = {};
    uint32_t restarts = 0;
};

// ---- coding paths ---------------------------------------------------------------------------

inline uint16_t& PpmModel::BinaryProbability(PpmContext* c) {
    using ppm_detail::TABLES;
    PpmState* rs = OneState(c);
    hiBitsFlag = TABLES.highBitFlag[foundState->symbol];
    return binSumm[rs->freq - 1]
                  [prevSuccess + TABLES.symbolsToBinIndex[Context(c->suffix)->numStats - 1] +
                   hiBitsFlag + 2 * TABLES.highBitFlag[rs->symbol] + ((runLength >> 26) & 0x20)];
}

inline ppm_detail::SeeContext* PpmModel::MakeEscFreq(int unmasked, uint32_t* escFreq) {
    PpmContext* c = minContext;
    if (c->numStats == 256) {
        *escFreq = 1;
        return &dummySee;
    }
    int numStats = c->numStats;
    See* s = &see[ppm_detail::TABLES.symbolsToSeeRow[unmasked - 1]]
                 [(unmasked < Context(c->suffix)->numStats - numStats) +
                  2 * (c->summFreq < 11 * numStats) + 4 * (numMasked > unmasked) + hiBitsFlag];
    *escFreq = s->Mean();
    return s;
}

template <class Coder>
int PpmModel::DecodeSymbol(Coder& coder) {
    using namespace ppm_detail;
    if (!ContextInRange(Offset(minContext))) return Fail();
    PpmContext* c = minContext;
    if (c->numStats != 1) {
        if (!StatesInRange(c)) return Fail();
        uint32_t scale = c->summFreq;
        uint32_t count = coder.GetThreshold(scale);
        if (count >= scale) return Fail();
        PpmState* p = States(c->stats);
        uint32_t hiCnt = p->freq;
        if (count < hiCnt) {
            Prefetch(p->successor);
            coder.Decode(0, hiCnt);
            prevSuccess = 2 * hiCnt > scale;
            runLength += prevSuccess;
            foundState = p;
            p->freq = static_cast<uint8_t>(hiCnt + 4);
            c->summFreq = static_cast<uint16_t>(c->summFreq + 4);
            if (hiCnt + 4 > MAX_FREQ) Rescale();
        } else {
            prevSuccess = 0;
            int i = c->numStats - 1;
            bool escaped = false;
            while ((hiCnt += (++p)->freq) <= count) {
                if (--i == 0) {
                    escaped = true;
                    break;
                }
            }
            if (escaped) {
                hiBitsFlag = TABLES.highBitFlag[foundState->symbol];
                coder.Decode(hiCnt, scale - hiCnt);
                charMask[p->symbol] = escCount;
                i = (numMasked = c->numStats) - 1;
                foundState = nullptr;
                do {
                    charMask[(--p)->symbol] = escCount;
                } while (--i);
            } else {
                Prefetch(p->successor);
                coder.Decode(hiCnt - p->freq, p->freq);
                Update1(p);
            }
        }
    } else {
        if (!ContextInRange(c->suffix)) return Fail();
        PpmState* rs = OneState(c);
        uint16_t& bs = BinaryProbability(c);
        if (coder.DecodeBit(bs)) {
            Prefetch(rs->successor);
            foundState = rs;
            rs->freq = static_cast<uint8_t>(rs->freq + (rs->freq < 128));
            bs = static_cast<uint16_t>(bs + INTERVAL - ((bs + 32) >> PERIOD_BITS));
            prevSuccess = 1;
            runLength++;
        } else {
            bs = static_cast<uint16_t>(bs - ((bs + 32) >> PERIOD_BITS));
            initEsc = EXP_ESCAPE[bs >> 10];
            numMasked = 1;
            charMask[rs->symbol] = escCount;
            prevSuccess = 0;
            foundState = nullptr;
        }
    }
    while (foundState == nullptr) {
        do {
            orderFall++;
            uint32_t suffix = minContext->suffix;
            if (suffix == 0 || !ContextInRange(suffix)) return Fail();
            minContext = Context(suffix);
        } while (minContext->numStats == numMasked);
        c = minContext;
        if (c->numStats < numMasked || !StatesInRange(c)) return Fail();
        if (c->numStats != 256 && !ContextInRange(c->suffix)) return Fail();
        int i = c->numStats - numMasked;
        uint32_t escFreq;
        See* s = MakeEscFreq(i, &escFreq);
        // The sum of the unmasked states' counts, taken without branches on the mask, which
        // follows no pattern the processor could learn; `last` ends up past the last unmasked
        // state.
        PpmState* const first = States(c->stats);
        PpmState* const end = first + c->numStats;
        PpmState* last = first;
        uint32_t hiCnt = 0;
        for (; i > 0; last++) {
            // Fewer unmasked states than the counts promise: the memory is damaged.
            if (last == end) return Fail();
            const uint32_t kept = charMask[last->symbol] != escCount;
            i -= static_cast<int>(kept);
            hiCnt += last->freq & (0u - kept);
        }
        uint32_t scale = escFreq + hiCnt;
        uint32_t count = coder.GetThreshold(scale);
        if (count >= scale) return Fail();
        if (count < hiCnt) {
            // Masked states add nothing, so the sum first passes count at an unmasked state.
            PpmState* p = first;
            hiCnt = 0;
            for (;; p++) {
                hiCnt += p->freq & (0u - (charMask[p->symbol] != escCount));
                if (hiCnt > count) break;
            }
            Prefetch(p->successor);
            coder.Decode(hiCnt - p->freq, p->freq);
            s->Update();
            Update2(p);
        } else {
            coder.Decode(hiCnt, scale - hiCnt);
            // Stamping the masked states again changes nothing.
            for (PpmState* p = first; p < last; p++)
                charMask[p->symbol] = escCount;
            s->summ = static_cast<uint16_t>(s->summ + scale);
            numMasked = c->numStats;
        }
    }
    int symbol = foundState->symbol;
    NextContext();
    return symbol;
}

template <class Coder>
void PpmModel::EncodeSymbol(Coder& coder, int symbol) {
    using namespace ppm_detail;
    PpmContext* c = minContext;
    if (c->numStats != 1) {
        uint32_t scale = c->summFreq;
        PpmState* p = States(c->stats);
        if (p->symbol == symbol) {
            Prefetch(p->successor);
            coder.Encode(0, p->freq, scale);
            prevSuccess = 2u * p->freq > scale;
            runLength += prevSuccess;
            foundState = p;
            p->freq = static_cast<uint8_t>(p->freq + 4);
            c->summFreq = static_cast<uint16_t>(c->summFreq + 4);
            if (p->freq > MAX_FREQ) Rescale();
        } else {
            prevSuccess = 0;
            uint32_t loCnt = p->freq;
            int i = c->numStats - 1;
            bool escaped = false;
            while ((++p)->symbol != symbol) {
                loCnt += p->freq;
                if (--i == 0) {
                    escaped = true;
                    break;
                }
            }
            if (escaped) {
                hiBitsFlag = TABLES.highBitFlag[foundState->symbol];
                coder.Encode(loCnt, scale - loCnt, scale);
                charMask[p->symbol] = escCount;
                i = (numMasked = c->numStats) - 1;
                foundState = nullptr;
                do {
                    charMask[(--p)->symbol] = escCount;
                } while (--i);
            } else {
                Prefetch(p->successor);
                coder.Encode(loCnt, p->freq, scale);
                Update1(p);
            }
        }
    } else {
        PpmState* rs = OneState(c);
        uint16_t& bs = BinaryProbability(c);
        if (rs->symbol == symbol) {
            Prefetch(rs->successor);
            coder.EncodeBit(bs, true);
            foundState = rs;
            rs->freq = static_cast<uint8_t>(rs->freq + (rs->freq < 128));
            bs = static_cast<uint16_t>(bs + INTERVAL - ((bs + 32) >> PERIOD_BITS));
            prevSuccess = 1;
            runLength++;
        } else {
            coder.EncodeBit(bs, false);
            bs = static_cast<uint16_t>(bs - ((bs + 32) >> PERIOD_BITS));
            initEsc = EXP_ESCAPE[bs >> 10];
            numMasked = 1;
            charMask[rs->symbol] = escCount;
            prevSuccess = 0;
            foundState = nullptr;
        }
    }
    while (foundState == nullptr) {
        do {
            orderFall++;
            // The order-0 context holds every symbol, so an escape never passes it.
            minContext = Context(minContext->suffix);
        } while (minContext->numStats == numMasked);
        c = minContext;
        int i = c->numStats - numMasked;
        uint32_t escFreq;
        See* s = MakeEscFreq(i, &escFreq);
        // The decoder's walk: the first i unmasked states, in order. Without branches on the mask,
        // which follows no pattern the processor could learn; whether the symbol is among them
        // is decided once, at the end.
        PpmState* first = States(c->stats);
        PpmState* p = first;
        PpmState* found = nullptr;
        uint32_t low = 0;
        uint32_t total = 0;
        for (; i > 0; p++) {
            const uint32_t unmasked = charMask[p->symbol] != escCount;
            if (p->symbol == symbol && unmasked) {
                found = p;
                low = total;
            }
            total += p->freq & (0u - unmasked);
            i -= static_cast<int>(unmasked);
        }
        if (found == nullptr) {
            uint32_t scale = escFreq + total;
            coder.Encode(total, scale - total, scale);
            s->summ = static_cast<uint16_t>(s->summ + scale);
            numMasked = c->numStats;
            for (PpmState* q = first; q < p; q++)
                charMask[q->symbol] = escCount;
            continue;
        }
        Prefetch(found->successor);
        coder.Encode(low, found->freq, escFreq + total);
        s->Update();
        Update2(found);
    }
    NextContext();
}
