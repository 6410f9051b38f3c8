// unpack/lz_decoder.cpp - the main decoding loop, table blocks, match copies and the write-out.
#include "unpack/lz_decoder.h"

#include <cstring>

#include "crypt/aes_tables.h"
#include "crypt/byte_order.h"

namespace {

// The largest record a filter record's size field can announce.
constexpr uint32_t RECORD_BUFFER_SIZE = 0xFFFF;
// The main loop refills when fewer than this many input bytes remain ahead: one symbol with its
// extra bits takes at most 9 bytes, a filter record's header 4; the record refills per byte.
constexpr int32_t MAIN_LOOP_INPUT_MARGIN = 30;
// The table reader refills before the table header and before each code-length symbol.
constexpr int32_t TABLE_HEADER_INPUT_MARGIN = 25;
constexpr int32_t CODE_LENGTH_INPUT_MARGIN = 5;
// Refill keeps the unread bytes in place while the read position is in the buffer's first half.
constexpr int32_t REFILL_MOVE_THRESHOLD = 0x4000;

// What the tables decode to (HuffmanTable info words), so that a match takes its base and extra-bit
// count from the entry that gave its symbol. A slot's info is its base (with the bias of its kind)
// above SLOT_BASE_SHIFT and its extra-bit count below; a main-code length slot also has
// INFO_LONG_MATCH, and every other main symbol is its own info.
constexpr int SLOT_BASE_SHIFT = 5;
constexpr uint32_t SLOT_BITS_MASK = (1u << SLOT_BASE_SHIFT) - 1;
constexpr uint32_t INFO_LONG_MATCH = 1u << (HuffmanTable::INFO_BITS - 1);

constexpr uint32_t SlotInfo(uint32_t base, uint32_t bits) {
    return base << SLOT_BASE_SHIFT | bits;
}
constexpr uint32_t SlotBase(uint32_t info) {
    return (info & ~INFO_LONG_MATCH) >> SLOT_BASE_SHIFT;
}
constexpr int SlotBits(uint32_t info) {
    return static_cast<int>(info & SLOT_BITS_MASK);
}

template <int N>
struct InfoTable {
    uint32_t info[N];
};

constexpr InfoTable<MAIN_SYMBOLS> MakeMainInfo() {
    InfoTable<MAIN_SYMBOLS> t{};
    for (int s = 0; s < MAIN_SYMBOLS; s++) {
        const int slot = s - SYMBOL_LENGTH_FIRST;
        t.info[s] = slot < 0 ? static_cast<uint32_t>(s)
                             : INFO_LONG_MATCH |
                                   SlotInfo(LENGTH_SLOT_TABLE.base[slot] + LONG_MATCH_MIN_LENGTH,
                                            LENGTH_SLOT_TABLE.bits[slot]);
    }
    return t;
}
constexpr InfoTable<DISTANCE_SYMBOLS> MakeDistanceInfo() {
    InfoTable<DISTANCE_SYMBOLS> t{};
    for (int s = 0; s < DISTANCE_SYMBOLS; s++)
        t.info[s] =
            SlotInfo(DISTANCE_SLOT_TABLE.base[s] + DISTANCE_BIAS, DISTANCE_SLOT_TABLE.bits[s]);
    return t;
}
constexpr InfoTable<LENGTH_SYMBOLS> MakeRecentLengthInfo() {
    InfoTable<LENGTH_SYMBOLS> t{};
    for (int s = 0; s < LENGTH_SYMBOLS; s++) {
        t.info[s] = SlotInfo(LENGTH_SLOT_TABLE.base[s] + RECENT_MATCH_MIN_LENGTH,
                             LENGTH_SLOT_TABLE.bits[s]);
    }
    return t;
}
constexpr InfoTable<MAIN_SYMBOLS> MAIN_INFO = MakeMainInfo();
constexpr InfoTable<DISTANCE_SYMBOLS> DISTANCE_INFO = MakeDistanceInfo();
constexpr InfoTable<LENGTH_SYMBOLS> RECENT_LENGTH_INFO = MakeRecentLengthInfo();
static_assert(SlotBase(MAIN_INFO.info[MAIN_SYMBOLS - 1]) + 31 + 2 == MAX_LONG_MATCH_LENGTH &&
                  DISTANCE_INFO.info[DISTANCE_SYMBOLS - 1] < INFO_LONG_MATCH,
              "slot infos fit");
// Distances from this one on come from the slots whose low four bits have their own code.
constexpr uint32_t LOW_DISTANCE_FIRST_INFO =
    SlotInfo(DISTANCE_SLOT_TABLE.base[LOW_DISTANCE_FIRST_SLOT] + DISTANCE_BIAS, 0);

// Stores the first n (1..8) bytes of v at p; the other bytes of the 8 keep their values (they are
// read and written back unchanged).
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the first bytes are the low ones");
inline void StoreFirst(uint8_t* p, uint64_t v, uint32_t n) {
    const uint64_t keep = n >= 8 ? 0 : ~uint64_t{0} << (8 * n);
    StoreUnaligned<uint64_t>(p, (v & ~keep) | (LoadUnaligned<uint64_t>(p) & keep));
}

// For a distance of 1..7: the smallest multiple of the distance that is at least 8. Once the first
// 8 bytes of such a match are written, every later byte equals the one this far back, which is
// far enough for 8-byte copies.
constexpr uint8_t SHORT_PERIOD[8] = {0, 8, 8, 9, 8, 10, 12, 14};

// Copies length bytes from distance back, front to back, so that a distance below the length
// repeats the pattern. Returns the new (unmasked) write position.
//
// Away from the window end the copy goes in 8-byte pieces, the last one through StoreFirst, so
// that no byte past the match changes: those may be bytes of the previous window cycle that a
// later match still reads. Each piece reads bytes at least 8 behind the ones it writes, or at
// least 8 ahead (a source in the previous cycle, not yet overwritten), so the pieces see the
// bytes a byte-wise copy would; closer sources ahead take the byte-wise path.
inline uint32_t CopyMatch(uint8_t* window, uint32_t pos, uint32_t length, uint32_t distance) {
    const uint32_t src = (pos - distance) & WINDOW_MASK;
    // A whole-window distance copies every byte onto itself.
    if (src == pos) return pos + length;
    const uint32_t far = pos > src ? pos : src;
    // A PPM match may reach back further than the window: what counts is the source's place in
    // the window, not the distance as sent.
    const uint32_t behind = pos - src;  // when src < pos
    if (far + length <= WINDOW_SIZE - 8 && (src < pos || src - pos >= 8)) {
        uint8_t* d = window + pos;
        uint32_t done = 0;
        if (src > pos || behind >= 8) {
            const uint8_t* s = window + src;
            for (; done + 8 <= length; done += 8)
                StoreUnaligned<uint64_t>(d + done, LoadUnaligned<uint64_t>(s + done));
            if (done < length)
                StoreFirst(d + done, LoadUnaligned<uint64_t>(s + done), length - done);
        } else if (behind == 1) {
            const uint64_t pattern = d[-1] * 0x0101010101010101u;
            for (; done + 8 <= length; done += 8)
                StoreUnaligned<uint64_t>(d + done, pattern);
            if (done < length) StoreFirst(d + done, pattern, length - done);
        } else {
            const uint8_t* s = d - behind;
            const uint32_t first = length < 8 ? length : 8;
            for (; done < first; done++)
                d[done] = s[done];
            const uint32_t period = SHORT_PERIOD[behind];
            for (; done + 8 <= length; done += 8)
                StoreUnaligned<uint64_t>(d + done, LoadUnaligned<uint64_t>(d + done - period));
            if (done < length)
                StoreFirst(d + done, LoadUnaligned<uint64_t>(d + done - period), length - done);
        }
        return pos + length;
    }
    for (uint32_t i = 0; i < length; i++) {
        window[(pos + i) & WINDOW_MASK] = window[(src + i) & WINDOW_MASK];
    }
    return pos + length;
}

}  // namespace

void LzDecoder::Create(const PackedIo& packedIo) {
    io = packedIo;
    inputBuffer = HeapOwner<uint8_t>::AllocateOrDie(INPUT_BUFFER_SIZE + INPUT_SLACK);
    memset(inputBuffer.Get(), 0, INPUT_BUFFER_SIZE + INPUT_SLACK);
    input.Attach(inputBuffer.Get(), INPUT_BUFFER_SIZE + INPUT_SLACK);
    window = nullptr;
}

void LzDecoder::SetWindow(uint8_t* buffer) {
    if (buffer != nullptr) {
        ownWindow.Reset();
        window = buffer;
    } else {
        if (!ownWindow) ownWindow = HeapOwner<uint8_t>::AllocateOrDie(WINDOW_SIZE);
        window = ownWindow.Get();
    }
    memset(window, 0, WINDOW_SIZE);
    ResetState(false);
}

void LzDecoder::Destroy() {
    ownWindow.Reset();
    window = nullptr;
    ppm.Free();
    inputBuffer.Reset();
    recordBuffer.Reset();
    filters.Destroy();
}

void LzDecoder::ResetState(bool solid) {
    if (!solid) {
        tablesValid = false;
        history = MatchHistory{};
        memset(previousLengths, 0, sizeof previousLengths);
        writePos = 0;
        flushedPos = 0;
        lastFlushPos = 0;
        filters.ResetFilters();
        escapeByte = PPM_DEFAULT_ESCAPE;
    }
    input.Seek(0);
    writtenSize = 0;
    inputEnd = 0;
    refillMark = 0;
}

bool LzDecoder::Refill() {
    uint64_t bitPosition = input.BitPosition();
    int64_t bytePos = static_cast<int64_t>(bitPosition >> 3);
    int64_t kept = inputEnd - bytePos;
    if (kept < 0) return false;
    uint8_t* buffer = inputBuffer.Get();
    if (bytePos > REFILL_MOVE_THRESHOLD) {
        memmove(buffer, buffer + bytePos, static_cast<size_t>(kept));
        bitPosition &= 7;
        inputEnd = static_cast<int32_t>(kept);
    }
    // Whole cipher blocks, so that an encrypted stream decrypts each read in place.
    int request = (INPUT_BUFFER_SIZE - inputEnd) & ~(AES_BLOCK_BYTES - 1);
    int got = request > 0 ? io.readPacked(io.context, buffer + inputEnd, request) : 0;
    KVO_ASSERT(got <= request);
    if (got > 0) inputEnd += got;
    memset(buffer + inputEnd, 0, INPUT_SLACK);
    refillMark = inputEnd - MAIN_LOOP_INPUT_MARGIN;
    input.Seek(bitPosition);
    return got != -1;
}

bool LzDecoder::ReadCodeLengths() {
    if (input.BytePos() > inputEnd - TABLE_HEADER_INPUT_MARGIN && !Refill()) return false;
    input.AlignToByte();
    uint32_t header = input.Peek16();
    if (header & TABLE_HEADER_PPM) {
        // The same byte is the PPM block's flags byte.
        blockKind = BlockKind::PPM;
        return StartPpmBlock();
    }
    blockKind = BlockKind::LZ;
    history.lastLowDistance = 0;
    history.lowDistanceRepeat = 0;
    if (!(header & TABLE_HEADER_KEEP)) memset(previousLengths, 0, sizeof previousLengths);
    input.Skip(TABLE_HEADER_BITS);

    uint8_t preludeLengths[LENGTH_CODE_SYMBOLS];
    for (int i = 0; i < LENGTH_CODE_SYMBOLS;) {
        uint32_t length = input.ReadBits(PRELUDE_FIELD_BITS);
        if (length != PRELUDE_ESCAPE) {
            preludeLengths[i++] = static_cast<uint8_t>(length);
            continue;
        }
        uint32_t zeros = input.ReadBits(PRELUDE_FIELD_BITS);
        if (zeros == 0) {
            preludeLengths[i++] = PRELUDE_ESCAPE;
            continue;
        }
        for (zeros += PRELUDE_ZERO_RUN_BIAS; zeros > 0 && i < LENGTH_CODE_SYMBOLS; zeros--) {
            preludeLengths[i++] = 0;
        }
    }
    lengthCodeTable.Build(preludeLengths, LENGTH_CODE_SYMBOLS);

    uint8_t lengths[CODE_LENGTHS_TOTAL];
    for (int i = 0; i < CODE_LENGTHS_TOTAL;) {
        if (input.BytePos() > inputEnd - CODE_LENGTH_INPUT_MARGIN && !Refill()) return false;
        uint32_t symbol = lengthCodeTable.Decode(input);
        if (symbol < CODE_LENGTH_REPEAT_SHORT) {
            lengths[i] = static_cast<uint8_t>((symbol + previousLengths[i]) & CODE_LENGTH_MASK);
            i++;
            continue;
        }
        bool shortRun = symbol == CODE_LENGTH_REPEAT_SHORT || symbol == CODE_LENGTH_ZEROS_SHORT;
        uint32_t run = shortRun
                           ? CODE_LENGTH_RUN_SHORT_BASE + input.ReadBits(CODE_LENGTH_RUN_SHORT_BITS)
                           : CODE_LENGTH_RUN_LONG_BASE + input.ReadBits(CODE_LENGTH_RUN_LONG_BITS);
        bool repeat = symbol == CODE_LENGTH_REPEAT_SHORT || symbol == CODE_LENGTH_REPEAT_LONG;
        // A repeat with nothing before it cannot come from an encoder: damaged data.
        if (repeat && i == 0) return false;
        uint8_t value = repeat ? lengths[i - 1] : 0;
        for (; run > 0 && i < CODE_LENGTHS_TOTAL; run--)
            lengths[i++] = value;
    }
    tablesValid = true;
    if (input.BytePos() > inputEnd) return false;

    mainTable.Build(lengths + MAIN_LENGTHS_AT, MAIN_SYMBOLS, MAIN_INFO.info);
    distanceTable.Build(lengths + DISTANCE_LENGTHS_AT, DISTANCE_SYMBOLS, DISTANCE_INFO.info);
    lowDistanceTable.Build(lengths + LOW_DISTANCE_LENGTHS_AT, LOW_DISTANCE_SYMBOLS);
    lengthTable.Build(lengths + LENGTH_LENGTHS_AT, LENGTH_SYMBOLS, RECENT_LENGTH_INFO.info);
    memcpy(previousLengths, lengths, sizeof previousLengths);
    return true;
}

bool LzDecoder::ReadBlockEnd() {
    uint32_t look = input.Peek16();
    if (look & BLOCK_END_NEW_TABLE) {
        input.SkipFast(BLOCK_END_NEW_TABLE_BITS);
        tablesValid = false;
        return ReadCodeLengths();
    }
    input.SkipFast(BLOCK_END_ENTRY_END_BITS);
    tablesValid = !(look & BLOCK_END_NEXT_TABLE);
    return false;
}

bool LzDecoder::ReadFilterRecord() {
    int flags = static_cast<int>(input.ReadBits(8));
    uint32_t size = static_cast<uint32_t>(flags & FILTER_RECORD_SIZE_MASK) + 1;
    if (size == FILTER_RECORD_SIZE_BYTE) {
        size = input.ReadBits(8) + FILTER_RECORD_SIZE_BYTE_BIAS;
    } else if (size == FILTER_RECORD_SIZE_WORD) {
        size = input.ReadBits(16);
    }
    if (!recordBuffer) recordBuffer = HeapOwner<uint8_t>::AllocateOrDie(RECORD_BUFFER_SIZE);
    uint8_t* record = recordBuffer.Get();
    for (uint32_t i = 0; i < size; i++) {
        // The last byte may still come from the zeroed slack; anything more means the record
        // was cut off.
        if (input.BytePos() >= inputEnd - 1 && !Refill() && size - i > 1) return false;
        record[i] = static_cast<uint8_t>(input.ReadBits(8));
    }
    return AddFilter(flags, record, size);
}

bool LzDecoder::AddFilter(int flags, const uint8_t* record, uint32_t sizeBytes) {
    return filters.AddFilter(flags, record, sizeBytes, writePos, flushedPos);
}

void LzDecoder::Decode(int version, bool solid) {
    if (version != UNP_VERSION_29 && version != UNP_VERSION_36) return;
    KVO_ASSERT(window != nullptr && inputBuffer);
    if (window == nullptr || !inputBuffer) return;
    ResetState(solid);
    if (!Refill()) return;
    if ((!solid || !tablesValid) && !ReadCodeLengths()) return;
    DecodeBlocks();
}

void LzDecoder::DecodeBlocks() {
    BlockRun run;
    do {
        run = blockKind == BlockKind::PPM ? DecodePpmBlocks() : DecodeLzBlocks();
    } while (run == BlockRun::SWITCH);
    if (run == BlockRun::END) FlushWindow();
}

LzDecoder::WindowStep LzDecoder::StepWindow(uint32_t pos, uint32_t* posLimit) {
    KVO_ASSERT(pos < WINDOW_SIZE);
    uint32_t free = (flushedPos - pos) & WINDOW_MASK;
    if (((pos - lastFlushPos) & WINDOW_MASK) >= FLUSH_CHUNK || (free < FLUSH_MARGIN && free != 0)) {
        writePos = pos;
        FlushWindow();
        if (writtenSize > unpackedSize) return WindowStep::CUT;
        // A write-out stops before a filtered stretch that is not complete. If that leaves no
        // room, the stretch is longer than the window can hold: damaged data.
        free = (flushedPos - pos) & WINDOW_MASK;
        if (free < FLUSH_MARGIN && free != 0) return WindowStep::FULL;
    }
    if (free == 0) free = WINDOW_SIZE;  // everything written has been handed out
    uint32_t room = free - (FLUSH_MARGIN - 1);
    const uint32_t chunkLeft = FLUSH_CHUNK - ((pos - lastFlushPos) & WINDOW_MASK);
    if (room > chunkLeft) room = chunkLeft;
    *posLimit = room < WINDOW_SIZE - pos ? pos + room : WINDOW_SIZE;
    return WindowStep::GO;
}

LzDecoder::BlockRun LzDecoder::DecodeLzBlocks() {
    // The reader, the write position and the match history live in locals: window stores are
    // byte stores, which the compiler must assume may alias any member.
    BitReader in = input;
    uint8_t* const win = window;
    uint32_t pos = writePos;
    MatchHistory h = history;
    // The checks of every symbol (refill, window end, write-out) are folded into two comparisons:
    // the slow block below runs once the reader has loaded past refillMark (it loads at most 8
    // bytes ahead, so this refills a little early, never late) or pos reaches the limit that
    // StepWindow set.
    uint32_t posLimit = 0;
    BlockRun run = BlockRun::END;
    for (;;) {
        if (pos >= posLimit || in.LoadPos() > refillMark) {
            pos &= WINDOW_MASK;
            if (in.BytePos() > refillMark) {
                input = in;
                bool ok = Refill();
                in = input;
                if (!ok) break;
            }
            const WindowStep step = StepWindow(pos, &posLimit);
            if (step != WindowStep::GO) {
                if (step == WindowStep::CUT) run = BlockRun::CUT;
                break;
            }
        }

        // At a symbol's start the read position is at most at the end of the valid input (past
        // refillMark the block above refilled, or ended the loop when nothing was left). A symbol
        // takes at most 64 bits and the reader loads at most 8 bytes ahead of what it has read,
        // so the unchecked loads end within 24 bytes past the valid input, in the zeroed slack.
        static_assert(8 + 8 + 8 <= INPUT_SLACK, "unchecked fills stay inside the buffer");
        in.FillFast();
        uint32_t info = mainTable.DecodeFast(in);
        if (info < SYMBOL_LITERALS) {
            win[pos++] = static_cast<uint8_t>(info);
            // A literal is followed by a second symbol without the checks and the refill: of the
            // 56 buffered bits the literal took at most 15, a second literal takes 15 more, and a
            // match takes at most 20 (its length code and extra bits) before it refills for its
            // distance. The second literal may fall on the window end, where it wraps.
            static_assert(2 * MAX_CODE_LENGTH + LENGTH_SLOT_TABLE.bits[LENGTH_SLOTS - 1] <=
                              BitReader::FILL_GUARANTEE_BITS,
                          "a literal and the start of the next symbol fit in one fill");
            info = mainTable.DecodeFast(in);
            if (info < SYMBOL_LITERALS) {
                win[pos & WINDOW_MASK] = static_cast<uint8_t>(info);
                pos++;
                continue;
            }
        }
        if (info & INFO_LONG_MATCH) {
            uint32_t length = SlotBase(info) + in.ReadBitsFast(SlotBits(info));
            in.FillFast();
            const uint32_t distanceInfo = distanceTable.DecodeFast(in);
            uint32_t distance = SlotBase(distanceInfo);
            const int extraBits = SlotBits(distanceInfo);
            if (distanceInfo < LOW_DISTANCE_FIRST_INFO) {
                distance += in.ReadBitsFast(extraBits);
            } else {
                if (extraBits > LOW_DISTANCE_BITS) {
                    distance += in.ReadBitsFast(extraBits - LOW_DISTANCE_BITS) << LOW_DISTANCE_BITS;
                }
                if (h.lowDistanceRepeat > 0) {
                    h.lowDistanceRepeat--;
                    distance += h.lastLowDistance;
                } else {
                    const uint32_t low = lowDistanceTable.DecodeFast(in);
                    if (low == LOW_DISTANCE_REPEAT) {
                        h.lowDistanceRepeat = LOW_DISTANCE_REPEAT_COUNT;
                        distance += h.lastLowDistance;
                    } else {
                        distance += low;
                        h.lastLowDistance = low;
                    }
                }
            }
            if (distance >= LENGTH_BONUS_DISTANCE_1) length++;
            if (distance >= LENGTH_BONUS_DISTANCE_2) length++;
            h.Push(distance);
            h.lastDistance = distance;
            h.lastLength = length;
            pos = CopyMatch(win, pos, length, distance);
            continue;
        }
        const uint32_t symbol = info;
        if (symbol >= SYMBOL_SHORT_FIRST) {
            const uint32_t slot = symbol - SYMBOL_SHORT_FIRST;
            const uint32_t distance = SHORT_DISTANCE_TABLE.base[slot] + DISTANCE_BIAS +
                                      in.ReadBitsFast(SHORT_DISTANCE_TABLE.bits[slot]);
            h.Push(distance);
            h.lastDistance = distance;
            h.lastLength = SHORT_MATCH_LENGTH;
            pos = CopyMatch(win, pos, SHORT_MATCH_LENGTH, distance);
            continue;
        }
        if (symbol >= SYMBOL_RECENT_FIRST) {
            uint32_t k = symbol - SYMBOL_RECENT_FIRST;
            const uint32_t distance = h.recent[k];
            for (; k > 0; k--)
                h.recent[k] = h.recent[k - 1];
            h.recent[0] = distance;
            const uint32_t lengthInfo = lengthTable.DecodeFast(in);
            const uint32_t length = SlotBase(lengthInfo) + in.ReadBitsFast(SlotBits(lengthInfo));
            h.lastDistance = distance;
            h.lastLength = length;
            pos = CopyMatch(win, pos, length, distance);
            continue;
        }
        if (symbol == SYMBOL_REPEAT_LAST) {
            if (h.lastLength != 0) pos = CopyMatch(win, pos, h.lastLength, h.lastDistance);
            continue;
        }
        // End of block or a filter record: both leave the hot path.
        pos &= WINDOW_MASK;
        input = in;
        writePos = pos;
        history = h;
        const bool goOn = symbol == SYMBOL_BLOCK_END ? ReadBlockEnd() : ReadFilterRecord();
        in = input;
        h = history;
        if (!goOn) break;
        if (blockKind == BlockKind::PPM) {
            run = BlockRun::SWITCH;
            break;
        }
    }
    input = in;
    history = h;
    writePos = pos & WINDOW_MASK;
    return run;
}

bool LzDecoder::StartPpmBlock() {
    EnterPpmPosition();
    int flags = NextPpmByte();
    bool reset = (flags & PPM_FLAG_RESET) != 0;
    uint32_t memoryMiB = 0;
    bool usable = true;
    if (reset) {
        memoryMiB = NextPpmByte() + 1u;
    } else if (!ppm.HasContext()) {
        usable = false;
    }
    if (usable) {
        if (flags & PPM_FLAG_NEW_ESCAPE) escapeByte = NextPpmByte();
        ppmCoder.Start(&ppmSource);
        if (reset) {
            int order = PpmOrderFromCode(flags & PPM_ORDER_CODE_MASK);
            if (order < PPM_MIN_ORDER) {
                ppm.Free();
            } else if (!ppm.Start(memoryMiB << 20, order)) {
                ReportOutOfMemory();
            }
        }
        usable = ppm.HasContext();
    }
    LeavePpmPosition();
    return usable;
}

void LzDecoder::RefillForPpm() {
    LeavePpmPosition();
    Refill();
    EnterPpmPosition();
    // Past the valid input the buffer's slack reads as zeros, and the position stays inside
    // it: the main loop's own refill then ends the entry.
    if (ppmPos > INPUT_BUFFER_SIZE) ppmPos = INPUT_BUFFER_SIZE;
}

bool LzDecoder::ReadPpmFilterRecord() {
    int flags = ppm.DecodeSymbol(ppmCoder);
    if (flags < 0) return false;
    uint32_t size = static_cast<uint32_t>(flags & FILTER_RECORD_SIZE_MASK) + 1;
    if (size == FILTER_RECORD_SIZE_BYTE) {
        int extra = ppm.DecodeSymbol(ppmCoder);
        if (extra < 0) return false;
        size = static_cast<uint32_t>(extra) + FILTER_RECORD_SIZE_BYTE_BIAS;
    } else if (size == FILTER_RECORD_SIZE_WORD) {
        int high = ppm.DecodeSymbol(ppmCoder);
        int low = high < 0 ? -1 : ppm.DecodeSymbol(ppmCoder);
        if (low < 0) return false;
        size = static_cast<uint32_t>(high) << 8 | static_cast<uint32_t>(low);
    }
    if (!recordBuffer) recordBuffer = HeapOwner<uint8_t>::AllocateOrDie(RECORD_BUFFER_SIZE);
    uint8_t* record = recordBuffer.Get();
    for (uint32_t i = 0; i < size; i++) {
        int b = ppm.DecodeSymbol(ppmCoder);
        if (b < 0) return false;
        record[i] = static_cast<uint8_t>(b);
    }
    return AddFilter(flags, record, size);
}

LzDecoder::BlockRun LzDecoder::DecodePpmBlocks() {
    EnterPpmPosition();
    uint8_t* const win = window;
    uint32_t pos = writePos;
    uint32_t posLimit = 0;  // as in the LZ loop
    BlockRun run = BlockRun::END;
    for (;;) {
        if (pos >= posLimit || ppmPos > refillMark) {
            pos &= WINDOW_MASK;
            if (ppmPos > refillMark) {
                LeavePpmPosition();
                bool ok = Refill();
                EnterPpmPosition();
                if (!ok) break;
            }
            const WindowStep step = StepWindow(pos, &posLimit);
            if (step != WindowStep::GO) {
                if (step == WindowStep::CUT) run = BlockRun::CUT;
                break;
            }
        }
        int c = ppm.DecodeSymbol(ppmCoder);
        if (c < 0) break;
        if (c != escapeByte) {
            win[pos++] = static_cast<uint8_t>(c);
            continue;
        }
        int code = ppm.DecodeSymbol(ppmCoder);
        if (code < 0 || code == PPM_ESCAPE_ENTRY_END) break;
        if (code == PPM_ESCAPE_NEW_TABLE || code == PPM_ESCAPE_FILTER) {
            writePos = pos;
            if (code == PPM_ESCAPE_FILTER) {
                if (!ReadPpmFilterRecord()) break;
                continue;
            }
            LeavePpmPosition();
            bool ok = ReadCodeLengths();
            // An LZ table leaves the bit reader inside a byte: it is the position from now on.
            if (ok && blockKind == BlockKind::LZ) return BlockRun::SWITCH;
            EnterPpmPosition();
            if (!ok) break;
            continue;
        }
        if (code == PPM_ESCAPE_MATCH) {
            int b1 = ppm.DecodeSymbol(ppmCoder);
            int b2 = b1 < 0 ? -1 : ppm.DecodeSymbol(ppmCoder);
            int b3 = b2 < 0 ? -1 : ppm.DecodeSymbol(ppmCoder);
            int b4 = b3 < 0 ? -1 : ppm.DecodeSymbol(ppmCoder);
            if (b4 < 0) break;
            uint32_t distance = (static_cast<uint32_t>(b1) << 16 | static_cast<uint32_t>(b2) << 8 |
                                 static_cast<uint32_t>(b3)) +
                                PPM_MATCH_DISTANCE_BIAS;
            pos = CopyMatch(win, pos, static_cast<uint32_t>(b4) + PPM_MATCH_MIN_LENGTH, distance);
        } else if (code == PPM_ESCAPE_RUN) {
            int length = ppm.DecodeSymbol(ppmCoder);
            if (length < 0) break;
            pos = CopyMatch(win, pos, static_cast<uint32_t>(length) + PPM_RUN_MIN_LENGTH, 1);
        } else {
            win[pos++] = static_cast<uint8_t>(escapeByte);
        }
    }
    LeavePpmPosition();
    writePos = pos & WINDOW_MASK;
    return run;
}

void LzDecoder::FlushWindow() {
    uint32_t from = flushedPos;
    uint32_t size = (writePos - from) & WINDOW_MASK;
    for (size_t slot = 0; slot < filters.SlotCount(); slot++) {
        FilterRun* run = filters.Slot(slot);
        if (run == nullptr) continue;
        if (run->skipOnce) {
            run->skipOnce = false;
            continue;
        }
        const uint32_t start = run->stretchStart;
        const uint32_t length = run->stretchLength;
        if (((start - from) & WINDOW_MASK) >= size) continue;  // not started yet
        if (from != start) {
            WriteWindowRange(from, start);
            from = start;
            size = (writePos - from) & WINDOW_MASK;
        }
        if (length > size) {
            // Nothing from the stretch start on is handed out until the stretch is complete.
            filters.ClearSkipOnceFrom(slot);
            flushedPos = from;
            return;
        }
        CopyStretchToFilter(start, length);
        FilterOutput out = filters.RunFilter(slot, writtenSize);
        // Further filters over the same stretch take the output of the one before.
        while (slot + 1 < filters.SlotCount()) {
            const FilterRun* next = filters.Slot(slot + 1);
            if (next == nullptr || next->stretchStart != start ||
                next->stretchLength != out.length || next->skipOnce) {
                break;
            }
            memmove(filters.Memory(), filters.Memory() + out.address, out.length);
            out = filters.RunFilter(++slot, writtenSize);
        }
        // A filter's output is handed out whole, also past the entry's unpacked size.
        if (out.length > 0) {
            io.writePlain(io.context, filters.Memory() + out.address, static_cast<int>(out.length));
        }
        writtenSize += out.length;
        from = (start + length) & WINDOW_MASK;
        size = (writePos - from) & WINDOW_MASK;
    }
    WriteWindowRange(from, writePos);
    flushedPos = writePos;
    lastFlushPos = writePos;
}

// Places the stretch at machine address 0, the part up to the window end first.
void LzDecoder::CopyStretchToFilter(uint32_t start, uint32_t length) {
    uint8_t* memory = filters.Memory();
    uint32_t count = length < FILTER_MEMORY_SIZE ? length : FILTER_MEMORY_SIZE;
    uint32_t first = WINDOW_SIZE - start;
    if (count <= first) {
        memcpy(memory, window + start, count);
    } else {
        memcpy(memory, window + start, first);
        memcpy(memory + first, window, count - first);
    }
}

void LzDecoder::WriteWindowRange(uint32_t from, uint32_t to) {
    if (to < from) {
        WriteOutput(window + from, WINDOW_SIZE - from);
        WriteOutput(window, to);
    } else {
        WriteOutput(window + from, to - from);
    }
}

void LzDecoder::WriteOutput(const uint8_t* data, uint32_t count) {
    if (writtenSize >= unpackedSize || count == 0) return;
    int64_t room = unpackedSize - writtenSize;
    int passed = static_cast<int>(count < room ? count : room);
    io.writePlain(io.context, data, passed);
    writtenSize += count;
}
