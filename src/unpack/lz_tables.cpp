// unpack/lz_tables.cpp - the LZ decoder's set-up, its table blocks and its filter records.
//
// What runs once per entry, table block or filter record, not per symbol: built for size in the
// Windows module, beside the decoding loop (lz_decoder.cpp), which is built for speed.
#include <cstring>

#include "unpack/lz_decoder.h"
#include "unpack/lz_symbol_info.h"

namespace {

// The largest record a filter record's size field can announce.
constexpr uint32_t RECORD_BUFFER_SIZE = 0xFFFF;
// The table reader refills before the table header and before each code-length symbol.
constexpr int32_t TABLE_HEADER_INPUT_MARGIN = 25;
// The per-symbol refill check fires once the read position comes within this many bytes of
// inputEnd, so one code-length symbol and its run count are read from filled bytes.
constexpr int32_t CODE_LENGTH_INPUT_MARGIN = 5;

// Wraps the array so that a constexpr function can build and return it by value.
template <int N>
struct InfoTable {
    uint32_t info[N];
};

// The main code's length slots; the symbols before them are their own info.
constexpr InfoTable<LENGTH_SLOTS> MakeLongLengthInfo() {
    // For each slot, the info is INFO_LONG_MATCH | (base + LONG_MATCH_MIN_LENGTH) <<
    // SLOT_BASE_SHIFT | extra bits. A slot with base b and e extra bits decodes to lengths from b
    // + LONG_MATCH_MIN_LENGTH upward, read through e more bits.
    InfoTable<LENGTH_SLOTS> t{};
    for (int slot = 0; slot < LENGTH_SLOTS; slot++) {
        t.info[slot] =
            INFO_LONG_MATCH | SlotInfo(LENGTH_SLOT_TABLE.base[slot] + LONG_MATCH_MIN_LENGTH,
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
constexpr InfoTable<LENGTH_SLOTS> LONG_LENGTH_INFO = MakeLongLengthInfo();
constexpr InfoTable<DISTANCE_SYMBOLS> DISTANCE_INFO = MakeDistanceInfo();
constexpr InfoTable<LENGTH_SYMBOLS> RECENT_LENGTH_INFO = MakeRecentLengthInfo();
// Compile-time check that the sum in the first clause holds for the last long-length slot's base.
// It also checks that the largest distance info stays below INFO_LONG_MATCH, since SlotBase clears
// that bit and would otherwise cut a distance base.
static_assert(SlotBase(LONG_LENGTH_INFO.info[LENGTH_SLOTS - 1]) + 31 + 2 == MAX_LONG_MATCH_LENGTH &&
                  DISTANCE_INFO.info[DISTANCE_SYMBOLS - 1] < INFO_LONG_MATCH,
              "slot infos fit");

}  // namespace

void LzDecoder::Create(const PackedIo& packedIo) {
    io = packedIo;
    // The slack past INPUT_BUFFER_SIZE is zeroed, so reads that run a little past inputEnd see
    // zeros. ReadFilterRecord relies on this for a record's last byte.
    inputBuffer = HeapOwner<uint8_t>::AllocateOrDie(INPUT_BUFFER_SIZE + INPUT_SLACK);
    memset(inputBuffer.Get(), 0, INPUT_BUFFER_SIZE + INPUT_SLACK);
    input.Attach(inputBuffer.Get(), INPUT_BUFFER_SIZE + INPUT_SLACK);
    // There is no window until SetWindow is called.
    window = nullptr;
}

// A caller's buffer replaces and frees the owned window. With null, the owned window is allocated
// on first use and reused after that. Either buffer must hold WINDOW_SIZE bytes, because it is
// zeroed in full before a non-solid reset.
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

// A solid reset keeps the tables, the match history, the window positions, the filters and the
// escape byte for the next entry. Every reset rewinds the input and its counters, because the next
// entry's packed data is read from the start.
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

bool LzDecoder::ReadCodeLengths() {
    if (input.BytePos() > inputEnd - TABLE_HEADER_INPUT_MARGIN && !Refill()) return false;
    input.AlignToByte();
    uint32_t header = input.Peek16();
    // A set PPM bit hands the rest of the header to StartPpmBlock, whose result becomes this
    // call's result.
    if (header & TABLE_HEADER_PPM) {
        // The same byte is the PPM block's flags byte.
        blockKind = BlockKind::PPM;
        return StartPpmBlock();
    }
    blockKind = BlockKind::LZ;
    // The low-distance repeat state does not carry over from one LZ table block to the next.
    history.lastLowDistance = 0;
    history.lowDistanceRepeat = 0;
    // Without the keep bit, the deltas below are taken against all-zero lengths.
    if (!(header & TABLE_HEADER_KEEP)) memset(previousLengths, 0, sizeof previousLengths);
    input.Skip(TABLE_HEADER_BITS);

    uint8_t preludeLengths[LENGTH_CODE_SYMBOLS];
    // Each field is a length, except PRELUDE_ESCAPE. After an escape, a 0 field stores the escape
    // value itself as a length. Any other field n stores n + PRELUDE_ZERO_RUN_BIAS zeros, clipped
    // at the end of the table.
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
            // A length is a delta from the same symbol's length in the previous table, wrapped by
            // CODE_LENGTH_MASK.
            lengths[i] = static_cast<uint8_t>((symbol + previousLengths[i]) & CODE_LENGTH_MASK);
            i++;
            continue;
        }
        // Four run kinds exist: short or long runs that repeat the previous length, and short or
        // long runs of zeros. They differ in their base and in the bit count of their run field.
        bool shortRun = symbol == CODE_LENGTH_REPEAT_SHORT || symbol == CODE_LENGTH_ZEROS_SHORT;
        uint32_t run = shortRun
                           ? CODE_LENGTH_RUN_SHORT_BASE + input.ReadBits(CODE_LENGTH_RUN_SHORT_BITS)
                           : CODE_LENGTH_RUN_LONG_BASE + input.ReadBits(CODE_LENGTH_RUN_LONG_BITS);
        bool repeat = symbol == CODE_LENGTH_REPEAT_SHORT || symbol == CODE_LENGTH_REPEAT_LONG;
        // A repeat with nothing before it cannot come from an encoder: damaged data.
        if (repeat && i == 0) return false;
        uint8_t value = repeat ? lengths[i - 1] : 0;
        // Runs are clipped at the table end rather than treated as errors.
        for (; run > 0 && i < CODE_LENGTHS_TOTAL; run--)
            lengths[i++] = value;
    }
    tablesValid = true;
    // A position past inputEnd means the tables were read from the zeroed slack.
    if (input.BytePos() > inputEnd) return false;

    // Symbols from SYMBOL_LENGTH_FIRST take LONG_LENGTH_INFO. The four codes come from one lengths
    // array, each at its own offset.
    mainTable.Build(lengths + MAIN_LENGTHS_AT, MAIN_SYMBOLS, LONG_LENGTH_INFO.info,
                    SYMBOL_LENGTH_FIRST);
    distanceTable.Build(lengths + DISTANCE_LENGTHS_AT, DISTANCE_SYMBOLS, DISTANCE_INFO.info);
    lowDistanceTable.Build(lengths + LOW_DISTANCE_LENGTHS_AT, LOW_DISTANCE_SYMBOLS);
    lengthTable.Build(lengths + LENGTH_LENGTHS_AT, LENGTH_SYMBOLS, RECENT_LENGTH_INFO.info);
    // These lengths are saved as the base for the next block's deltas.
    memcpy(previousLengths, lengths, sizeof previousLengths);
    return true;
}

// Returns true only when a new table follows and was read. Otherwise the entry ends here, and the
// next-table bit clears tablesValid so the next entry starts with new tables.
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
    // The low flag bits plus one give the size directly. Two of those values instead announce a
    // one-byte size, biased by FILTER_RECORD_SIZE_BYTE_BIAS, or a plain 16-bit size.
    uint32_t size = static_cast<uint32_t>(flags & FILTER_RECORD_SIZE_MASK) + 1;
    if (size == FILTER_RECORD_SIZE_BYTE) {
        size = input.ReadBits(8) + FILTER_RECORD_SIZE_BYTE_BIAS;
    } else if (size == FILTER_RECORD_SIZE_WORD) {
        size = input.ReadBits(16);
    }
    // The buffer is allocated once and sized for the largest 16-bit size.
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
    // The filter is placed at the current write and flush positions of the window.
    return filters.AddFilter(flags, record, sizeBytes, writePos, flushedPos);
}

bool LzDecoder::StartPpmBlock() {
    // The flag, memory and escape bytes are read between EnterPpmPosition and LeavePpmPosition.
    EnterPpmPosition();
    int flags = NextPpmByte();
    bool reset = (flags & PPM_FLAG_RESET) != 0;
    uint32_t memoryMiB = 0;
    bool usable = true;
    if (reset) {
        // The memory byte is MiB less one: a byte of 23 gives 24 MiB, passed to ppm.Start as 24 <<
        // 20 bytes.
        memoryMiB = NextPpmByte() + 1u;
    } else if (!ppm.HasContext()) {
        // Without a reset, a block can only continue an existing model.
        usable = false;
    }
    if (usable) {
        if (flags & PPM_FLAG_NEW_ESCAPE) escapeByte = NextPpmByte();
        ppmCoder.Start(&ppmSource);
        if (reset) {
            int order = PpmOrderFromCode(flags & PPM_ORDER_CODE_MASK);
            // An order code below PPM_MIN_ORDER drops the model, so the block reports itself
            // unusable.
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

// Same layout as ReadFilterRecord, but every byte comes from the PPM decoder, where a negative
// symbol means failure.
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
        // The low byte is not decoded once the high one has failed. The high byte comes first.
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
