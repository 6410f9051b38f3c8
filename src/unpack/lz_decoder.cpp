// unpack/lz_decoder.cpp - the main decoding loop, match copies and the write-out.
#include "unpack/lz_decoder.h"

#include <cstring>

#include "crypt/aes_tables.h"
#include "crypt/byte_order.h"
#include "unpack/lz_symbol_info.h"

namespace {

// The main loop refills when fewer than this many input bytes remain ahead: one symbol with its
// extra bits takes at most 9 bytes, a filter record's header 4; the record refills per byte.
constexpr int32_t MAIN_LOOP_INPUT_MARGIN = 30;
// Refill keeps the unread bytes in place while the read position is in the buffer's first half.
constexpr int32_t REFILL_MOVE_THRESHOLD = 0x4000;

// Stores the first n (0..8) bytes of v at p; the other bytes of the 8 keep their values (they are
// read and written back unchanged).
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the first bytes are the low ones");
inline void StoreFirst(uint8_t* p, uint64_t v, uint32_t n) {
    uint64_t keep;
    if constexpr (sizeof(void*) >= sizeof(uint64_t)) {
        // Two shifts, each below 64, instead of a branch on n == 8.
        keep = ~uint64_t{0} << (4 * n) << (4 * n);
    } else {
        // A 64-bit shift by a variable count is a branchy sequence on a 32-bit processor: the
        // Windows build under Wine decoded 5-14% faster with the masks from a table than with
        // the shifts (best of four interleaved rounds, 2026-12-13), the host build slower.
        static constexpr uint64_t KEEP[9] = {
            ~uint64_t{0} << 0,  ~uint64_t{0} << 8,  ~uint64_t{0} << 16,
            ~uint64_t{0} << 24, ~uint64_t{0} << 32, ~uint64_t{0} << 40,
            ~uint64_t{0} << 48, ~uint64_t{0} << 56, 0};
        keep = KEEP[n];
    }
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
//
// Forced inline into the LZ loop, where every match kind ends in this one copy: the call and
// its argument shuffling cost 2-9% of decoding time on either build.
__attribute__((always_inline)) inline uint32_t CopyMatchInline(uint8_t* window, uint32_t pos,
                                                               uint32_t length, uint32_t distance) {
    const uint32_t src = (pos - distance) & WINDOW_MASK;
    // A whole-window distance copies every byte onto itself.
    if (src == pos) return pos + length;
    const uint32_t far = pos > src ? pos : src;
    // A PPM match may reach back further than the window: what counts is the source's place in
    // the window, not the distance as sent.
    const uint32_t behind = pos - src;  // when src < pos
    // Unsigned differences: a source ahead is far behind, and the other way round. One
    // comparison each, where the two sides of an "or" were two branches.
    if (far + length <= WINDOW_SIZE - 16 && src - pos >= 8) {
        uint8_t* d = window + pos;
        uint32_t done = 0;
        if (behind >= 8) {
            // The first 16 bytes go as two pieces without a test of the length, whose
            // lengths vary from match to match: the loop's exit was the most mispredicted branch
            // of the decoder. The second piece is read after the first is written, which it may
            // repeat.
            const uint8_t* s = window + src;
            const uint32_t first = length < 8 ? length : 8;
            const uint32_t second = (length < 16 ? length : 16) - first;
            StoreFirst(d, LoadUnaligned<uint64_t>(s), first);
            StoreFirst(d + 8, LoadUnaligned<uint64_t>(s + 8), second);
            if (length > 16) {
                if constexpr (sizeof(void*) >= sizeof(uint64_t)) {
                    // Whole 16-byte steps, then the rest as two pieces again, so that the
                    // loop's exit is not taken per 8 bytes.
                    for (done = 16; done + 16 <= length; done += 16) {
                        StoreUnaligned<uint64_t>(d + done, LoadUnaligned<uint64_t>(s + done));
                        StoreUnaligned<uint64_t>(d + done + 8,
                                                 LoadUnaligned<uint64_t>(s + done + 8));
                    }
                    const uint32_t rest = length - done;
                    const uint32_t restFirst = rest < 8 ? rest : 8;
                    StoreFirst(d + done, LoadUnaligned<uint64_t>(s + done), restFirst);
                    StoreFirst(d + done + 8, LoadUnaligned<uint64_t>(s + done + 8),
                               rest - restFirst);
                } else {
                    // On a 32-bit processor each 8-byte piece is two loads and two stores and a
                    // partial one many more: the steps above made the module 460 bytes larger.
                    for (done = 16; done + 8 <= length; done += 8)
                        StoreUnaligned<uint64_t>(d + done, LoadUnaligned<uint64_t>(s + done));
                    if (done < length)
                        StoreFirst(d + done, LoadUnaligned<uint64_t>(s + done), length - done);
                }
            }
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

// The PPM decoder's matches are rare beside its literals: one out-of-line copy serves them.
__attribute__((noinline)) uint32_t CopyMatch(uint8_t* window, uint32_t pos, uint32_t length,
                                             uint32_t distance) {
    return CopyMatchInline(window, pos, length, distance);
}

}  // namespace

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
    // StepWindow set. Both bounds stay in registers: the mark as a pointer, the limit apart from
    // the variable whose address StepWindow takes.
    uint32_t posLimit = 0;
    const uint8_t* refillPointer = inputBuffer.Get() + refillMark;
    BlockRun run = BlockRun::END;
    for (;;) {
        if (pos >= posLimit || in.LoadPointer() > refillPointer) {
            pos &= WINDOW_MASK;
            if (in.BytePos() > refillMark) {
                input = in;
                bool ok = Refill();
                in = input;
                if (!ok) break;
            }
            uint32_t limit;
            const WindowStep step = StepWindow(pos, &limit);
            if (step != WindowStep::GO) {
                if (step == WindowStep::CUT) run = BlockRun::CUT;
                break;
            }
            posLimit = limit;
            // A refill here or in a block end or filter record before moved the mark.
            refillPointer = inputBuffer.Get() + refillMark;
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
            // Added without a branch: which side of the bounds a distance falls on is as
            // random as the distances.
            length += static_cast<uint32_t>(distance >= LENGTH_BONUS_DISTANCE_1) +
                      static_cast<uint32_t>(distance >= LENGTH_BONUS_DISTANCE_2);
            h.Push(distance);
            h.lastDistance = distance;
            h.lastLength = length;
            goto copy;
        }
        {
            const uint32_t symbol = info;
            if (symbol >= SYMBOL_SHORT_FIRST) {
                const uint32_t slot = symbol - SYMBOL_SHORT_FIRST;
                h.lastDistance = SHORT_DISTANCE_TABLE.base[slot] + DISTANCE_BIAS +
                                 in.ReadBitsFast(SHORT_DISTANCE_TABLE.bits[slot]);
                h.Push(h.lastDistance);
                h.lastLength = SHORT_MATCH_LENGTH;
                goto copy;
            }
            if (symbol >= SYMBOL_RECENT_FIRST) {
                const uint32_t distance = h.TakeRecent(symbol - SYMBOL_RECENT_FIRST);
                const uint32_t lengthInfo = lengthTable.DecodeFast(in);
                h.lastDistance = distance;
                h.lastLength = SlotBase(lengthInfo) + in.ReadBitsFast(SlotBits(lengthInfo));
                goto copy;
            }
            if (symbol == SYMBOL_REPEAT_LAST) {
                if (h.lastLength != 0) goto copy;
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
            // The position may have wrapped at the window end, where the limit stops guarding
            // the bytes not yet handed out: the next symbol starts with the checks.
            posLimit = 0;
        }
        continue;
    copy:
        // Every kind of match ends here, its length and distance already the last ones.
        pos = CopyMatchInline(win, pos, h.lastLength, h.lastDistance);
    }
    input = in;
    history = h;
    writePos = pos & WINDOW_MASK;
    return run;
}

void LzDecoder::RefillForPpm() {
    LeavePpmPosition();
    Refill();
    EnterPpmPosition();
    // Past the valid input the buffer's slack reads as zeros, and the position stays inside
    // it: the main loop's own refill then ends the entry.
    if (ppmPos > INPUT_BUFFER_SIZE) ppmPos = INPUT_BUFFER_SIZE;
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
