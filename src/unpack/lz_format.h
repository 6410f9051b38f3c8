// unpack/lz_format.h - the packed LZ stream of unpack versions 29 and 36: every constant and table
// that the decoder and the encoder in src/pack/ share.
//
// The stream is read most significant bit first. An entry starts (unless it continues a solid
// stream with valid tables) with a table block: byte-aligned, a 2-bit header (PPM flag, keep-old
// bit), 20 prelude lengths of 4 bits, then CODE_LENGTHS_TOTAL code lengths coded with the prelude
// code. After it come main-code symbols until an end-of-block symbol ends the entry or starts the
// next table block. Every window position is taken modulo WINDOW_SIZE; no distance exceeds it.
#pragma once

#include <cstdint>

// ---- Versions -------------------------------------------------------------------------------

// The versions needed to unpack this stream. Both decode alike; version 36 also selects the newer
// key derivation for encrypted entries and headers, and no cipher exists below version 29.
constexpr uint8_t UNP_VERSION_29 = 29;
constexpr uint8_t UNP_VERSION_36 = 36;

// ---- Window ---------------------------------------------------------------------------------

constexpr uint32_t WINDOW_SIZE = 0x400000;  // 4 MiB of history, whatever the entry header says
constexpr uint32_t WINDOW_MASK = WINDOW_SIZE - 1;

// ---- Alphabets and the order of their code lengths in a table block -------------------------

constexpr int MAIN_SYMBOLS = 299;         // literals, markers, recent and short matches, lengths
constexpr int DISTANCE_SYMBOLS = 60;      // distance slots of a long match
constexpr int LOW_DISTANCE_SYMBOLS = 17;  // low four bits of a long distance, plus the repeat mark
constexpr int LENGTH_SYMBOLS = 28;        // length slots after a recent-distance symbol
constexpr int LENGTH_CODE_SYMBOLS = 20;   // the prelude code that carries the code lengths

// A table block sends the lengths of the four codes back to back, in this order.
constexpr int MAIN_LENGTHS_AT = 0;
constexpr int DISTANCE_LENGTHS_AT = MAIN_LENGTHS_AT + MAIN_SYMBOLS;                // 299
constexpr int LOW_DISTANCE_LENGTHS_AT = DISTANCE_LENGTHS_AT + DISTANCE_SYMBOLS;    // 359
constexpr int LENGTH_LENGTHS_AT = LOW_DISTANCE_LENGTHS_AT + LOW_DISTANCE_SYMBOLS;  // 376
constexpr int CODE_LENGTHS_TOTAL = LENGTH_LENGTHS_AT + LENGTH_SYMBOLS;             // 404
static_assert(CODE_LENGTHS_TOTAL == 404, "a table block carries 404 code lengths");

// Codes are canonical: shorter codes first, equal lengths by increasing symbol. A length of 0
// means the symbol is absent. No code is longer than this.
constexpr int MAX_CODE_LENGTH = 15;
// Lengths travel as 4-bit values: a delta on the previous length wraps modulo 16, and the table
// builder reads only these bits of a length.
constexpr int CODE_LENGTH_MASK = 15;
static_assert(CODE_LENGTH_MASK == MAX_CODE_LENGTH, "every 4-bit length is a valid code length");

// ---- Table block --------------------------------------------------------------------------------
//
// The block starts at a byte boundary. Its first two bits, as the top bits of a 16-bit look-ahead:

constexpr uint32_t TABLE_HEADER_PPM = 0x8000;   // a PPM block follows; this byte is its flags byte
constexpr uint32_t TABLE_HEADER_KEEP = 0x4000;  // lengths are deltas (mod 16) on the previous ones
constexpr int TABLE_HEADER_BITS = 2;            // consumed for an LZ table block

// Prelude: LENGTH_CODE_SYMBOLS fields of 4 bits give the prelude code's lengths. The value
// PRELUDE_ESCAPE is followed by a 4-bit Z: Z = 0 means length 15, otherwise Z + 2 zero lengths.
constexpr int PRELUDE_FIELD_BITS = 4;
constexpr int PRELUDE_ESCAPE = 15;
constexpr int PRELUDE_ZERO_RUN_BIAS = 2;

// Prelude-code symbols. 0..15 are a length delta: length = (symbol + previous length) mod 16,
// where the previous length is 0 unless the block has TABLE_HEADER_KEEP. The rest are runs, cut
// at CODE_LENGTHS_TOTAL:
constexpr int CODE_LENGTH_REPEAT_SHORT = 16;  // repeat the last length 3 + (3-bit field) times
constexpr int CODE_LENGTH_REPEAT_LONG = 17;   // repeat the last length 11 + (7-bit field) times
constexpr int CODE_LENGTH_ZEROS_SHORT = 18;   // 3 + (3-bit field) zero lengths
constexpr int CODE_LENGTH_ZEROS_LONG = 19;    // 11 + (7-bit field) zero lengths
constexpr int CODE_LENGTH_RUN_SHORT_BASE = 3;
constexpr int CODE_LENGTH_RUN_SHORT_BITS = 3;
constexpr int CODE_LENGTH_RUN_LONG_BASE = 11;
constexpr int CODE_LENGTH_RUN_LONG_BITS = 7;

// ---- Main-code symbols -----------------------------------------------------------------------

constexpr int SYMBOL_LITERALS = 256;      // 0..255: the byte itself
constexpr int SYMBOL_BLOCK_END = 256;     // end of block: see BLOCK_END_* below
constexpr int SYMBOL_FILTER = 257;        // a filter record follows (FILTER_RECORD_* below)
constexpr int SYMBOL_REPEAT_LAST = 258;   // repeat the last match: same length, same distance
constexpr int SYMBOL_RECENT_FIRST = 259;  // 259..262: recent distance k, then a length-code slot
constexpr int RECENT_DISTANCES = 4;
constexpr int SYMBOL_SHORT_FIRST = 263;  // 263..270: a 2-byte match at a short distance slot
constexpr int SHORT_DISTANCE_SLOTS = 8;
constexpr int SYMBOL_LENGTH_FIRST = 271;  // 271..298: length slot j, then a distance slot
constexpr int LENGTH_SLOTS = 28;
static_assert(SYMBOL_RECENT_FIRST + RECENT_DISTANCES == SYMBOL_SHORT_FIRST, "main code layout");
static_assert(SYMBOL_SHORT_FIRST + SHORT_DISTANCE_SLOTS == SYMBOL_LENGTH_FIRST, "main code layout");
static_assert(SYMBOL_LENGTH_FIRST + LENGTH_SLOTS == MAIN_SYMBOLS, "main code layout");
static_assert(LENGTH_SLOTS == LENGTH_SYMBOLS, "both length codes share the slot table");

// End of block (symbol 256), as the top bits of a 16-bit look-ahead after the symbol:
// BLOCK_END_NEW_TABLE set: a table block follows at once (1 bit consumed). Clear: the entry ends
// (2 bits consumed), and BLOCK_END_NEXT_TABLE tells whether the next solid entry starts with a
// table block; clear means it goes on with the current tables.
constexpr uint32_t BLOCK_END_NEW_TABLE = 0x8000;
constexpr uint32_t BLOCK_END_NEXT_TABLE = 0x4000;
constexpr int BLOCK_END_NEW_TABLE_BITS = 1;
constexpr int BLOCK_END_ENTRY_END_BITS = 2;

// Match lengths. A long match (271..298) has length LENGTH_SLOT_BASE[j] + LONG_MATCH_MIN_LENGTH +
// extra bits, plus one at distance LENGTH_BONUS_DISTANCE_1 or more and one more at
// LENGTH_BONUS_DISTANCE_2 or more. A recent-distance match has LENGTH_SLOT_BASE[j] +
// RECENT_MATCH_MIN_LENGTH + extra bits, without bonus. A short match is SHORT_MATCH_LENGTH bytes.
constexpr uint32_t LONG_MATCH_MIN_LENGTH = 3;
constexpr uint32_t RECENT_MATCH_MIN_LENGTH = 2;
constexpr uint32_t SHORT_MATCH_LENGTH = 2;
constexpr uint32_t LENGTH_BONUS_DISTANCE_1 = 0x2000;
constexpr uint32_t LENGTH_BONUS_DISTANCE_2 = 0x40000;

// Distances: a slot's base + DISTANCE_BIAS + its extra bits. For distance slots below
// LOW_DISTANCE_FIRST_SLOT the extra bits are one plain field; from that slot on, the bits above
// the low LOW_DISTANCE_BITS come as a plain field (times 16) and the low four come from the
// low-distance code. Its symbol LOW_DISTANCE_REPEAT reuses the last low value for this match and
// the next LOW_DISTANCE_REPEAT_COUNT long matches that read low bits. The low-distance state is
// reset by every LZ table block.
constexpr uint32_t DISTANCE_BIAS = 1;
constexpr int LOW_DISTANCE_FIRST_SLOT = 10;
constexpr int LOW_DISTANCE_BITS = 4;
constexpr uint32_t LOW_DISTANCE_MASK = (1u << LOW_DISTANCE_BITS) - 1;
constexpr int LOW_DISTANCE_REPEAT = 16;
constexpr int LOW_DISTANCE_REPEAT_COUNT = 15;

// ---- Slot tables ------------------------------------------------------------------------------
//
// Every table is a run of slots in order of increasing extra-bit count; each slot's base is the
// previous base plus 2 to the previous slot's extra-bit count, starting at 0.

template <int N>
struct SlotTable {
    uint32_t base[N];
    uint8_t bits[N];
};

namespace lz_format_detail {
template <int N>
constexpr SlotTable<N> BasesFromBits(SlotTable<N> table) {
    uint32_t next = 0;
    for (int i = 0; i < N; i++) {
        table.base[i] = next;
        next += uint32_t{1} << table.bits[i];
    }
    return table;
}

// Length slots: 8 slots without extra bits, then 4 slots each of 1..5 extra bits.
constexpr SlotTable<LENGTH_SLOTS> MakeLengthSlots() {
    SlotTable<LENGTH_SLOTS> table{};
    for (int i = 0; i < LENGTH_SLOTS; i++)
        table.bits[i] = uint8_t(i < 8 ? 0 : i / 4 - 1);
    return BasesFromBits(table);
}

// Distance slots: how many slots have b extra bits, for b = 0..18.
constexpr uint8_t DISTANCE_SLOTS_PER_BIT_COUNT[19] = {4, 2, 2, 2, 2, 2, 2,  2, 2, 2,
                                                      2, 2, 2, 2, 2, 2, 14, 0, 12};

constexpr SlotTable<DISTANCE_SYMBOLS> MakeDistanceSlots() {
    SlotTable<DISTANCE_SYMBOLS> table{};
    int slot = 0;
    for (int b = 0; b < 19; b++) {
        for (int k = 0; k < DISTANCE_SLOTS_PER_BIT_COUNT[b]; k++)
            table.bits[slot++] = uint8_t(b);
    }
    return BasesFromBits(table);
}

// Short-distance slots (symbols 263..270).
constexpr SlotTable<SHORT_DISTANCE_SLOTS> MakeShortDistanceSlots() {
    return BasesFromBits(SlotTable<SHORT_DISTANCE_SLOTS>{{}, {2, 2, 3, 4, 5, 6, 6, 6}});
}
}  // namespace lz_format_detail

inline constexpr SlotTable<LENGTH_SLOTS> LENGTH_SLOT_TABLE = lz_format_detail::MakeLengthSlots();
inline constexpr SlotTable<DISTANCE_SYMBOLS> DISTANCE_SLOT_TABLE =
    lz_format_detail::MakeDistanceSlots();
inline constexpr SlotTable<SHORT_DISTANCE_SLOTS> SHORT_DISTANCE_TABLE =
    lz_format_detail::MakeShortDistanceSlots();

static_assert(LENGTH_SLOT_TABLE.base[27] == 224 && LENGTH_SLOT_TABLE.bits[27] == 5, "length slots");
static_assert(LENGTH_SLOT_TABLE.base[8] == 8 && LENGTH_SLOT_TABLE.bits[8] == 1, "length slots");
static_assert(DISTANCE_SLOT_TABLE.base[10] == 32 && DISTANCE_SLOT_TABLE.bits[10] == 4, "slots");
static_assert(DISTANCE_SLOT_TABLE.base[34] == 131072 && DISTANCE_SLOT_TABLE.bits[34] == 16, "");
static_assert(DISTANCE_SLOT_TABLE.base[48] == 1048576 && DISTANCE_SLOT_TABLE.bits[48] == 18, "");
static_assert(DISTANCE_SLOT_TABLE.base[59] + DISTANCE_BIAS + (1u << 18) - 1 == WINDOW_SIZE,
              "the largest distance is exactly the window");
static_assert(SHORT_DISTANCE_TABLE.base[7] == 192 && SHORT_DISTANCE_TABLE.bits[7] == 6, "");

// The longest match of each kind: a long match of slot 27 with all extra bits and both bonuses,
// and a PPM match (PPM_MATCH_* below).
constexpr uint32_t MAX_LONG_MATCH_LENGTH =
    LENGTH_SLOT_TABLE.base[LENGTH_SLOTS - 1] + LONG_MATCH_MIN_LENGTH +
    (1u << LENGTH_SLOT_TABLE.bits[LENGTH_SLOTS - 1]) - 1 + 2;  // 260
static_assert(MAX_LONG_MATCH_LENGTH == 260, "length slot 27 reaches 260 with both bonuses");

// ---- PPM blocks -------------------------------------------------------------------------------
//
// Inside a PPM block the byte escapeByte (PPM_DEFAULT_ESCAPE after a non-solid start; a PPM block
// header may change it) introduces a code byte:
constexpr int PPM_DEFAULT_ESCAPE = 2;
constexpr int PPM_ESCAPE_NEW_TABLE = 0;  // a table block follows (may switch back to LZ)
constexpr int PPM_ESCAPE_ENTRY_END = 2;  // the entry ends
constexpr int PPM_ESCAPE_FILTER = 3;     // a filter record follows, every field one whole byte
constexpr int PPM_ESCAPE_MATCH = 4;      // 3 bytes distance - PPM_MATCH_DISTANCE_BIAS (high byte
                                         // first), 1 byte length - PPM_MATCH_MIN_LENGTH
constexpr int PPM_ESCAPE_RUN = 5;        // 1 byte length - PPM_RUN_MIN_LENGTH, distance 1
// Any other code byte stands for the escape byte itself as a literal.
constexpr uint32_t PPM_MATCH_DISTANCE_BIAS = 2;
constexpr uint32_t PPM_MATCH_MIN_LENGTH = 32;
constexpr uint32_t PPM_RUN_MIN_LENGTH = 4;
constexpr uint32_t MAX_PPM_MATCH_LENGTH = 255 + PPM_MATCH_MIN_LENGTH;  // 287

// A PPM block header is the byte of the table block whose top bit is set, then the memory size
// byte (with PPM_FLAG_RESET), the new escape byte (with PPM_FLAG_NEW_ESCAPE) and the four
// starting bytes of the range coder.
constexpr int PPM_FLAG_NEW_ESCAPE = 0x40;
constexpr int PPM_FLAG_RESET = 0x20;  // the model restarts with a new order and memory size
constexpr int PPM_ORDER_CODE_MASK = 0x1F;
// The memory byte holds the model's size in MiB less one.
constexpr uint32_t PPM_MAX_MEMORY_MIB = 256;

// Order codes 0..15 give orders 1..16; above that each code adds 3, up to 64 for code 31. Order 1
// is no model: a header with code 0 frees the model memory.
constexpr int PpmOrderFromCode(int code) {
    int order = code + 1;
    return order > 16 ? 16 + (order - 16) * 3 : order;
}
static_assert(PpmOrderFromCode(0x05) == 6 && PpmOrderFromCode(0x10) == 19 &&
                  PpmOrderFromCode(0x1F) == 64,
              "order codes");

// ---- Filter records ----------------------------------------------------------------------------
//
// Framing in the LZ stream (after SYMBOL_FILTER): an 8-bit flags field; (flags &
// FILTER_RECORD_SIZE_MASK) + 1 is the record size, except that size 7 means an 8-bit field
// follows holding size - 7, and size 8 means a 16-bit field follows holding the size. Then the
// record's bytes as 8-bit fields. In a PPM block the same fields are whole decoded bytes, the
// 16-bit size high byte first.
constexpr int FILTER_RECORD_SIZE_MASK = 0x07;
constexpr int FILTER_RECORD_SIZE_BYTE = 7;  // size field 7 + (8-bit field)
constexpr int FILTER_RECORD_SIZE_BYTE_BIAS = 7;
constexpr int FILTER_RECORD_SIZE_WORD = 8;  // size is a 16-bit field
// Flags that describe the record's contents.
constexpr int FILTER_FLAG_NUMBER = 0x80;     // a filter number follows (0 forgets all filters)
constexpr int FILTER_FLAG_START_258 = 0x40;  // add 258 to the start offset
constexpr int FILTER_FLAG_LENGTH = 0x20;     // a block length follows
constexpr int FILTER_FLAG_REGISTERS = 0x10;  // a 7-bit register mask and the registers follow
constexpr int FILTER_FLAG_USER_DATA = 0x08;  // user data follow
constexpr uint32_t FILTER_START_258 = 258;
// A filter's code and its user data are each shorter than this.
constexpr uint32_t FILTER_FIELD_LIMIT = 0x10000;
