// unpack/lz_decoder.h - the decoder of packed entries of unpack versions 29 and 36.
//
// One decoder serves every entry of an archive. It pulls packed bytes through PackedIo's
// readPacked into a 32 KiB input buffer and decodes into a 4 MiB window, which it hands to
// writePlain in large pieces; a solid entry carries the window, positions, tables, recent
// distances and filter numbering over from the previous entry.
//
// Blocks of an entry are LZ or PPM; a table block whose first bit is set switches to the PPM model
// (its memory, 1 to 256 MiB as the block header says, is kept for later blocks and entries), and
// a PPM block's escape code 0 switches back.
//
// Invariants: memory is the window, the input buffer, (after the first filter record) one
// 64 KiB record buffer and the filter machine, and the PPM model's memory of at most 256 MiB,
// whatever else the input asks for; only the lists of filters and pending runs grow with the
// input. The bit reader never leaves the input
// buffer; past the valid input it reads zeros and the next refill ends the entry. Unwritten window
// bytes read as zeros (the window is cleared when it is set); a distance past the bytes decoded so
// far reads whatever the window holds. The window range not yet handed out is never overwritten:
// the output is flushed while more than FLUSH_MARGIN bytes are free, and no step between two checks
// writes more than that, and a filtered stretch that cannot complete before the window would
// overrun it ends the entry. Output of the plain path never exceeds the entry's unpacked size; the
// output of a filter is handed out whole.
//
// Use: Create(io), SetWindow(nullptr) once; then per entry SetUnpackedSize(size) and
// Decode(version, solid); Destroy() (or the destructor) at the end.
#pragma once

#include <cstdint>

#include "platform/memory.h"
#include "unpack/bit_reader.h"
#include "unpack/filter_lists.h"
#include "unpack/huffman_table.h"
#include "unpack/lz_format.h"
#include "unpack/packed_io.h"
#include "unpack/ppm_model.h"
#include "unpack/ppm_range_coder.h"

class LzDecoder {
public:
    static constexpr int INPUT_BUFFER_SIZE = 0x8000;
    // Zeroed bytes after the valid input: the reader looks at most a few bytes past the valid
    // input before a refill notices that it has run out.
    static constexpr int INPUT_SLACK = 64;
    // Output is flushed once fewer free window bytes than this remain. It exceeds the longest
    // write between two checks of the loops (a PPM match of 287 bytes; a literal and an LZ match
    // of 260), so that no step can fill the window up to the unflushed bytes: with a margin equal
    // to the longest write, one that ends exactly at the flushed position would make a full window
    // look empty.
    static constexpr uint32_t FLUSH_MARGIN = MAX_PPM_MATCH_LENGTH + 1;
    static_assert(FLUSH_MARGIN > 1 + MAX_LONG_MATCH_LENGTH, "one LZ step stays inside the margin");
    // Output is also handed out once this much has come since the last write-out, while it is
    // still in the cache for the CRC-32 and the output's copy: lz_decode_bench at -m3 decoded
    // the audio class at 281 MB/s instead of 251 with write-outs of the whole 4 MiB window, the
    // payload at 394 instead of 377, the other classes alike (best of four, 2026-12-13).
    static constexpr uint32_t FLUSH_CHUNK = 0x20000;

    LzDecoder() = default;
    ~LzDecoder() { Destroy(); }
    LzDecoder(const LzDecoder&) = delete;
    LzDecoder& operator=(const LzDecoder&) = delete;

    // Allocates the input buffer and records the packed stream.
    void Create(const PackedIo& packedIo);
    // Uses buffer (WINDOW_SIZE bytes, kept by the caller) as the window, or allocates one when
    // buffer is null; clears it and resets every state as for a new non-solid entry.
    void SetWindow(uint8_t* buffer);
    // The entry's unpacked size; the output is cut there. Set before every Decode.
    void SetUnpackedSize(int64_t sizeBytes) { unpackedSize = sizeBytes; }
    // Decodes one entry. Versions other than 29 and 36 return at once, reading and writing
    // nothing. Damaged input ends the entry early or yields wrong bytes; it is never reported.
    void Decode(int version, bool solid);
    void Destroy();

private:
    enum class BlockKind : uint8_t { LZ, PPM };
    // How a run of blocks of one kind ended: a block of the other kind follows, the entry ended
    // (the window is flushed once more), or the output passed the unpacked size (it is not).
    enum class BlockRun : uint8_t { SWITCH, END, CUT };
    // What StepWindow found: decoding goes on, the output passed the unpacked size, or an
    // unfinished filtered stretch fills the window.
    enum class WindowStep : uint8_t { GO, CUT, FULL };

    // The distances and lengths that later symbols refer to.
    struct MatchHistory {
        uint32_t recent[RECENT_DISTANCES] = {};  // most recent first
        uint32_t lastDistance = 0;
        uint32_t lastLength = 0;
        uint32_t lastLowDistance = 0;
        uint32_t lowDistanceRepeat = 0;

        void Push(uint32_t distance) {
            static_assert(RECENT_DISTANCES == 4, "Push shifts four entries");
            recent[3] = recent[2];
            recent[2] = recent[1];
            recent[1] = recent[0];
            recent[0] = distance;
        }
        // Moves recent distance k (0..3) to the front and returns it, with selects instead of a
        // loop over k, whose count was as random as the symbols.
        uint32_t TakeRecent(uint32_t k) {
            const uint32_t distance = k == 0   ? recent[0]
                                      : k == 1 ? recent[1]
                                      : k == 2 ? recent[2]
                                               : recent[3];
            recent[3] = k >= 3 ? recent[2] : recent[3];
            recent[2] = k >= 2 ? recent[1] : recent[2];
            recent[1] = k >= 1 ? recent[0] : recent[1];
            recent[0] = distance;
            return distance;
        }
    };

    // The PPM range decoder reads the input buffer byte by byte.
    struct PpmByteSource {
        LzDecoder* decoder;
        uint8_t NextByte() { return decoder->NextPpmByte(); }
    };

    void ResetState(bool solid);
    bool Refill();
    bool ReadCodeLengths();
    bool ReadBlockEnd();
    bool ReadFilterRecord();
    // One filter record (its flags byte and its bytes), from the LZ or the PPM stream. False: the
    // record is rejected and decoding stops.
    bool AddFilter(int flags, const uint8_t* record, uint32_t sizeBytes);
    void DecodeBlocks();
    BlockRun DecodeLzBlocks();
    BlockRun DecodePpmBlocks();
    // Reads a PPM block header and starts its range decoder; false: the block cannot be decoded.
    bool StartPpmBlock();
    bool ReadPpmFilterRecord();
    uint8_t NextPpmByte() {
        if (ppmPos > INPUT_BUFFER_SIZE - PPM_REFILL_MARGIN) RefillForPpm();
        return inputBuffer.Get()[ppmPos++];
    }
    void RefillForPpm();
    // While a PPM block is decoded the byte position lives in ppmPos; these move it between the
    // bit reader and ppmPos.
    void EnterPpmPosition() { ppmPos = static_cast<int32_t>(input.BytePos()); }
    void LeavePpmPosition() { input.Seek(static_cast<uint64_t>(ppmPos) * 8); }
    // The step between symbols of both loops once pos reaches *posLimit: write-out, then the
    // next limit (pos is below WINDOW_SIZE).
    WindowStep StepWindow(uint32_t pos, uint32_t* posLimit);
    void FlushWindow();
    void CopyStretchToFilter(uint32_t start, uint32_t length);
    void WriteWindowRange(uint32_t from, uint32_t to);
    void WriteOutput(const uint8_t* data, uint32_t count);

    PackedIo io = {};
    BitReader input;
    HeapOwner<uint8_t> inputBuffer;
    int32_t inputEnd = 0;    // valid bytes in inputBuffer
    int32_t refillMark = 0;  // the main loop refills once the read position passes it
    // The PPM coder refills once it reads past this far into the buffer, whatever is valid.
    static constexpr int32_t PPM_REFILL_MARGIN = 30;
    int32_t ppmPos = 0;  // byte position of the PPM coder inside a PPM block

    HeapOwner<uint8_t> ownWindow;
    uint8_t* window = nullptr;  // ownWindow's block or the caller's
    uint32_t writePos = 0;
    uint32_t flushedPos = 0;
    uint32_t lastFlushPos = 0;  // writePos at the last write-out

    HuffmanTable mainTable;
    HuffmanTable distanceTable;
    HuffmanTable lowDistanceTable;
    HuffmanTable lengthTable;
    HuffmanTable lengthCodeTable;
    uint8_t previousLengths[CODE_LENGTHS_TOTAL] = {};
    bool tablesValid = false;
    BlockKind blockKind = BlockKind::LZ;

    MatchHistory history;

    // The model and its memory live as long as the decoder: solid entries and blocks without
    // the reset flag continue it.
    PpmModel ppm;
    PpmByteSource ppmSource = {this};
    PpmRangeDecoder<PpmByteSource> ppmCoder;
    int escapeByte = PPM_DEFAULT_ESCAPE;

    HeapOwner<uint8_t> recordBuffer;  // the filter record being read
    FilterLists filters;

    int64_t unpackedSize = 0;
    int64_t writtenSize = 0;  // bytes accounted as written for the current entry
};
