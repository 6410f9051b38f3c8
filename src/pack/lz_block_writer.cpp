// pack/lz_block_writer.cpp - table blocks (absolute or delta, with the prelude code) and the
// symbols of each token.
#include "pack/lz_block_writer.h"

#include <algorithm>
#include <cstring>

#include "pack/huffman_encoder.h"
#include "pack/lz_slot_lookup.h"

namespace {

// Plan entries for the low four bits of a long distance.
constexpr uint8_t LOW_REPEAT_SYMBOL = LOW_DISTANCE_REPEAT;  // send the repeat mark
// Plan values must stay above LOW_REPEAT_SYMBOL, since CountSymbols counts a plan entry as a low
// symbol only when it is at most LOW_REPEAT_SYMBOL.
constexpr uint8_t LOW_IMPLIED = 17;                         // covered by an earlier repeat mark
constexpr uint8_t LOW_NONE = 0xFF;                          // token reads no low bits

// One prelude symbol and the value of its extra bits, which only the run symbols use.
struct LengthSymbol {
    uint8_t symbol;
    uint8_t extra;
};

// The code lengths as prelude symbols: runs of zeros and of repeated lengths where they are at
// least three long, otherwise one delta symbol per length.
void LengthSymbols(const uint8_t* newLengths, const uint8_t* base, std::vector<LengthSymbol>& out) {
    // Runs are found the same way for both forms; only single lengths depend on base. So the
    // absolute form, given a base of zeros, sends each length masked by CODE_LENGTH_MASK.
    out.clear();
    int i = 0;
    while (i < CODE_LENGTHS_TOTAL) {
        const uint8_t len = newLengths[i];
        int run = 1;
        if (len == 0) {
            while (i + run < CODE_LENGTHS_TOTAL && newLengths[i + run] == 0)
                run++;
        } else if (i > 0 && newLengths[i - 1] == len) {
            while (i + run < CODE_LENGTHS_TOTAL && newLengths[i + run] == len)
                run++;
        } else {
            // A length that is neither zero nor equal to its predecessor always goes out singly.
            run = 0;
        }
        if (run >= CODE_LENGTH_RUN_SHORT_BASE) {
            const bool zeros = len == 0;
            if (run >= CODE_LENGTH_RUN_LONG_BASE) {
                // Longer runs are cut to the most the long field holds. The rest starts the next
                // pass, where the predecessor still matches, so it goes on as another run or as
                // single lengths.
                run =
                    std::min(run, CODE_LENGTH_RUN_LONG_BASE + (1 << CODE_LENGTH_RUN_LONG_BITS) - 1);
                out.push_back({uint8_t(zeros ? CODE_LENGTH_ZEROS_LONG : CODE_LENGTH_REPEAT_LONG),
                               uint8_t(run - CODE_LENGTH_RUN_LONG_BASE)});
            } else {
                out.push_back({uint8_t(zeros ? CODE_LENGTH_ZEROS_SHORT : CODE_LENGTH_REPEAT_SHORT),
                               uint8_t(run - CODE_LENGTH_RUN_SHORT_BASE)});
            }
            i += run;
            continue;
        }
        // Runs too short for a run symbol also land here, one symbol per length. The difference
        // wraps by the mask in the delta form.
        out.push_back({uint8_t((len - base[i]) & CODE_LENGTH_MASK), 0});
        i++;
    }
}

int ExtraBitsOf(uint8_t symbol) {
    switch (symbol) {
    case CODE_LENGTH_REPEAT_SHORT:
    case CODE_LENGTH_ZEROS_SHORT:
        return CODE_LENGTH_RUN_SHORT_BITS;
    case CODE_LENGTH_REPEAT_LONG:
    case CODE_LENGTH_ZEROS_LONG:
        return CODE_LENGTH_RUN_LONG_BITS;
    default:
        return 0;
    }
}

// Bits of the prelude that sends the 20 prelude-code lengths; writes it when out is given.
uint64_t Prelude(const uint8_t* preludeLengths, BitOutput* out) {
    uint64_t bits = 0;
    int i = 0;
    while (i < LENGTH_CODE_SYMBOLS) {
        const uint8_t len = preludeLengths[i];
        int run = 0;
        while (len == 0 && i + run < LENGTH_CODE_SYMBOLS && preludeLengths[i + run] == 0)
            run++;
        // Zero runs of up to PRELUDE_ZERO_RUN_BIAS go as plain zeros. Longer ones take an escape
        // and the excess, capped at 15 so it fits the field; the remainder follows on the next
        // pass.
        if (run > PRELUDE_ZERO_RUN_BIAS) {
            run = std::min(run, PRELUDE_ZERO_RUN_BIAS + 15);
            if (out) {
                out->Put(PRELUDE_ESCAPE, PRELUDE_FIELD_BITS);
                out->Put(uint32_t(run - PRELUDE_ZERO_RUN_BIAS), PRELUDE_FIELD_BITS);
            }
            bits += 2 * PRELUDE_FIELD_BITS;
            i += run;
        } else if (len == PRELUDE_ESCAPE) {
            if (out) {
                out->Put(PRELUDE_ESCAPE, PRELUDE_FIELD_BITS);
                out->Put(0, PRELUDE_FIELD_BITS);
            }
            bits += 2 * PRELUDE_FIELD_BITS;
            i++;
        } else {
            if (out) out->Put(len, PRELUDE_FIELD_BITS);
            bits += PRELUDE_FIELD_BITS;
            i++;
        }
    }
    return bits;
}

// Bits (and, with out, the writing) of one form of the table block after its header.
uint64_t TableForm(const std::vector<LengthSymbol>& symbols, BitOutput* out) {
    // Measuring and writing run through the same code, so the size EncodeTableBlock compares is
    // what gets written. The prelude code comes from this form's own symbol counts, and each
    // symbol costs its code length plus its extra bits.
    uint32_t counts[LENGTH_CODE_SYMBOLS] = {};
    for (const LengthSymbol& s : symbols)
        counts[s.symbol]++;
    uint8_t preludeLengths[LENGTH_CODE_SYMBOLS];
    BuildCodeLengths(counts, LENGTH_CODE_SYMBOLS, MAX_CODE_LENGTH, preludeLengths);
    uint16_t preludeCodes[LENGTH_CODE_SYMBOLS];
    AssignCanonicalCodes(preludeLengths, LENGTH_CODE_SYMBOLS, preludeCodes);
    uint64_t bits = Prelude(preludeLengths, out);
    for (const LengthSymbol& s : symbols) {
        const int extraBits = ExtraBitsOf(s.symbol);
        bits += preludeLengths[s.symbol] + extraBits;
        if (out) {
            out->Put(preludeCodes[s.symbol], preludeLengths[s.symbol]);
            if (extraBits) out->Put(s.extra, extraBits);
        }
    }
    return bits;
}

// Decides per token what is sent for the low distance bits. lastLow is the value a repeat mark
// stands for: 0 for fresh tables, or the writer's lastLowDistance when the tables carry over.
void PlanLowDistances(const LzToken* tokens, size_t count, uint32_t lastLow,
                      std::vector<uint8_t>& plan) {
    // The repeat mark commits the next LOW_DISTANCE_REPEAT_COUNT long matches to the same low bits.
    // It is sent only when they all lie in this block, so no commitment outlives the block.
    const SlotLookup& lookup = GetSlotLookup();
    // Every token starts as LOW_NONE; only long matches in slots from LOW_DISTANCE_FIRST_SLOT on
    // get other entries.
    plan.assign(count, LOW_NONE);
    std::vector<uint32_t> lowIndex;  // tokens that read low bits
    std::vector<uint8_t> lowValue;
    for (size_t i = 0; i < count; i++) {
        if (tokens[i].kind != LzTokenKind::LONG) continue;
        const uint32_t dm1 = tokens[i].distance - DISTANCE_BIAS;
        if (DistanceSlot(lookup, dm1) < LOW_DISTANCE_FIRST_SLOT) continue;
        lowIndex.push_back(uint32_t(i));
        lowValue.push_back(uint8_t(dm1 & LOW_DISTANCE_MASK));
    }
    size_t j = 0;
    while (j < lowIndex.size()) {
        // A mark needs the current value to equal lastLow, and the next LOW_DISTANCE_REPEAT_COUNT
        // low-reading tokens to exist and match too. So one mark covers LOW_DISTANCE_REPEAT_COUNT
        // + 1 tokens: the first sends the mark and the rest send nothing.
        if (lowValue[j] == lastLow && j + LOW_DISTANCE_REPEAT_COUNT < lowIndex.size()) {
            size_t same = 1;
            while (same <= size_t(LOW_DISTANCE_REPEAT_COUNT) && lowValue[j + same] == lastLow)
                same++;
            if (same > size_t(LOW_DISTANCE_REPEAT_COUNT)) {
                plan[lowIndex[j]] = LOW_REPEAT_SYMBOL;
                for (size_t k = 1; k <= size_t(LOW_DISTANCE_REPEAT_COUNT); k++)
                    plan[lowIndex[j + k]] = LOW_IMPLIED;
                j += LOW_DISTANCE_REPEAT_COUNT + 1;
                continue;
            }
        }
        // Otherwise the value goes out itself and becomes the new lastLow, just as WriteTokens
        // updates lastLowDistance.
        plan[lowIndex[j]] = lowValue[j];
        lastLow = lowValue[j];
        j++;
    }
}

// Fills all four tables' counts from one plan. The slots counted here must match what WriteTokens
// sends, or a used symbol could end up without a code.
void CountSymbols(const LzToken* tokens, size_t count, const std::vector<uint8_t>& plan,
                  LzSymbolCounts& counts) {
    memset(&counts, 0, sizeof counts);
    const SlotLookup& lookup = GetSlotLookup();
    for (size_t i = 0; i < count; i++) {
        const LzToken& t = tokens[i];
        switch (t.kind) {
        case LzTokenKind::LITERAL:
            counts.main[t.aux]++;
            break;
        case LzTokenKind::REPEAT_LAST:
            counts.main[SYMBOL_REPEAT_LAST]++;
            break;
        case LzTokenKind::FILTER:
            counts.main[SYMBOL_FILTER]++;
            break;
        case LzTokenKind::RECENT:
            counts.main[SYMBOL_RECENT_FIRST + t.aux]++;
            counts.length[lookup.lengthSlot[t.length - RECENT_MATCH_MIN_LENGTH]]++;
            break;
        case LzTokenKind::SHORT:
            counts.main[SYMBOL_SHORT_FIRST + lookup.shortSlot[t.distance - DISTANCE_BIAS]]++;
            break;
        case LzTokenKind::LONG: {
            const uint32_t v = t.length - LengthBonus(t.distance) - LONG_MATCH_MIN_LENGTH;
            counts.main[SYMBOL_LENGTH_FIRST + lookup.lengthSlot[v]]++;
            counts.distance[DistanceSlot(lookup, t.distance - DISTANCE_BIAS)]++;
            // Implied and absent low entries send nothing, so they are not counted.
            if (plan[i] <= LOW_REPEAT_SYMBOL) counts.low[plan[i]]++;
            break;
        }
        }
    }
    // Counting it gives the block-end symbol a code in every table built here, which the block-end
    // writers rely on.
    counts.main[SYMBOL_BLOCK_END]++;  // every block ends with one
}

void BuildLengthsFromCounts(const LzSymbolCounts& counts, uint8_t* lengths) {
    BuildCodeLengths(counts.main, MAIN_SYMBOLS, MAX_CODE_LENGTH, lengths + MAIN_LENGTHS_AT);
    BuildCodeLengths(counts.distance, DISTANCE_SYMBOLS, MAX_CODE_LENGTH,
                     lengths + DISTANCE_LENGTHS_AT);
    BuildCodeLengths(counts.low, LOW_DISTANCE_SYMBOLS, MAX_CODE_LENGTH,
                     lengths + LOW_DISTANCE_LENGTHS_AT);
    BuildCodeLengths(counts.length, LENGTH_SYMBOLS, MAX_CODE_LENGTH, lengths + LENGTH_LENGTHS_AT);
}

}  // namespace

// Returns the bits of the cheaper form, header included, and sets *keep when the delta form
// against previousLengths is chosen. With out null it only measures.
uint64_t EncodeTableBlock(const uint8_t* newLengths, const uint8_t* previousLengths, bool* keep,
                          BitOutput* out) {
    static const uint8_t zeros[CODE_LENGTHS_TOTAL] = {};
    std::vector<LengthSymbol> absolute;
    std::vector<LengthSymbol> delta;
    LengthSymbols(newLengths, zeros, absolute);
    LengthSymbols(newLengths, previousLengths, delta);
    const uint64_t absoluteBits = TableForm(absolute, nullptr);
    const uint64_t deltaBits = TableForm(delta, nullptr);
    *keep = deltaBits < absoluteBits;
    if (out) {
        out->Put(0, 1);  // not a PPM block
        out->Put(*keep ? 1 : 0, 1);
        TableForm(*keep ? delta : absolute, out);
    }
    return TABLE_HEADER_BITS + std::min(absoluteBits, deltaBits);
}

// Lengths for a block coded with fresh tables, planned with lastLow 0, the same path WriteBlock
// takes for new tables.
void BuildBlockLengths(const LzToken* tokens, size_t count, uint8_t* lengths) {
    std::vector<uint8_t> plan;
    PlanLowDistances(tokens, count, 0, plan);
    LzSymbolCounts counts;
    CountSymbols(tokens, count, plan, counts);
    BuildLengthsFromCounts(counts, lengths);
}

// Zero lengths make the first table's delta form equal the absolute one. Invalid tables make the
// next WriteBlock write a table without closing an earlier block.
void LzBlockWriter::Reset() {
    memset(lengths, 0, sizeof lengths);
    tablesValid = false;
    lastLowDistance = 0;
}

// Kept tables can code the block only if every symbol it uses already has a non-zero length; a
// zero length has no code.
bool LzBlockWriter::CanCode(const LzSymbolCounts& counts) const {
    const uint32_t* parts[4] = {counts.main, counts.distance, counts.low, counts.length};
    const int sizes[4] = {MAIN_SYMBOLS, DISTANCE_SYMBOLS, LOW_DISTANCE_SYMBOLS, LENGTH_SYMBOLS};
    const int at[4] = {MAIN_LENGTHS_AT, DISTANCE_LENGTHS_AT, LOW_DISTANCE_LENGTHS_AT,
                       LENGTH_LENGTHS_AT};
    for (int p = 0; p < 4; p++) {
        for (int s = 0; s < sizes[p]; s++) {
            if (parts[p][s] != 0 && lengths[at[p] + s] == 0) return false;
        }
    }
    return true;
}

// Counts only Huffman code bits. Extra bits are the same whichever tables code the block, so they
// cancel out in WriteBlock's comparison.
uint64_t LzBlockWriter::SymbolBits(const LzSymbolCounts& counts, const uint8_t* codeLengths) const {
    uint64_t bits = 0;
    for (int s = 0; s < MAIN_SYMBOLS; s++)
        bits += uint64_t(counts.main[s]) * codeLengths[MAIN_LENGTHS_AT + s];
    for (int s = 0; s < DISTANCE_SYMBOLS; s++) {
        bits += uint64_t(counts.distance[s]) * codeLengths[DISTANCE_LENGTHS_AT + s];
    }
    for (int s = 0; s < LOW_DISTANCE_SYMBOLS; s++) {
        bits += uint64_t(counts.low[s]) * codeLengths[LOW_DISTANCE_LENGTHS_AT + s];
    }
    for (int s = 0; s < LENGTH_SYMBOLS; s++)
        bits += uint64_t(counts.length[s]) * codeLengths[LENGTH_LENGTHS_AT + s];
    return bits;
}

// The table block starts on a byte boundary. Codes are reassigned from the new lengths so that
// later tokens use them.
void LzBlockWriter::WriteTableBlock(BitOutput& out, const uint8_t* newLengths) {
    out.AlignToByte();
    bool keep = false;
    EncodeTableBlock(newLengths, lengths, &keep, &out);
    memcpy(lengths, newLengths, sizeof lengths);
    tablesValid = true;
    // Fresh tables restart the low state at 0, matching the plan WriteBlock builds with lastLow 0
    // for new tables.
    lastLowDistance = 0;
    AssignCanonicalCodes(lengths + MAIN_LENGTHS_AT, MAIN_SYMBOLS, codes + MAIN_LENGTHS_AT);
    AssignCanonicalCodes(lengths + DISTANCE_LENGTHS_AT, DISTANCE_SYMBOLS,
                         codes + DISTANCE_LENGTHS_AT);
    AssignCanonicalCodes(lengths + LOW_DISTANCE_LENGTHS_AT, LOW_DISTANCE_SYMBOLS,
                         codes + LOW_DISTANCE_LENGTHS_AT);
    AssignCanonicalCodes(lengths + LENGTH_LENGTHS_AT, LENGTH_SYMBOLS, codes + LENGTH_LENGTHS_AT);
}

void LzBlockWriter::WriteBlock(BitOutput& out, const LzToken* tokens, size_t count,
                               const uint8_t* records) {
    LzSymbolCounts fresh;
    // Both plans stay in planScratch until the choice is made, because the low-bit plan depends on
    // the starting lastLow.
    PlanLowDistances(tokens, count, 0, planScratch[0]);
    CountSymbols(tokens, count, planScratch[0], fresh);
    uint8_t newLengths[CODE_LENGTHS_TOTAL];
    BuildLengthsFromCounts(fresh, newLengths);

    const bool open = tablesValid;
    bool reuse = false;
    if (open) {
        LzSymbolCounts kept;
        PlanLowDistances(tokens, count, lastLowDistance, planScratch[1]);
        CountSymbols(tokens, count, planScratch[1], kept);
        if (CanCode(kept)) {
            bool keepForm;
            // Switching costs the block-end symbol under the old tables, the new-table flag, 4
            // more bits, the table block, and the symbols under the new code.
            const uint64_t newBits = lengths[SYMBOL_BLOCK_END] + BLOCK_END_NEW_TABLE_BITS + 4 +
                                     EncodeTableBlock(newLengths, lengths, &keepForm, nullptr) +
                                     SymbolBits(fresh, newLengths);
            // Keeping wins ties; it carries the low state over, which is why its plan starts from
            // lastLowDistance.
            reuse = SymbolBits(kept, lengths) <= newBits;
        }
    }
    if (reuse) {
        WriteTokens(out, tokens, count, planScratch[1], records);
        return;
    }
    // Open tables are closed with the block-end symbol and a set new-table flag. After Reset or
    // EndForOtherBlock there is nothing to close.
    if (open) {
        out.Put(codes[SYMBOL_BLOCK_END], lengths[SYMBOL_BLOCK_END]);
        out.Put(1, BLOCK_END_NEW_TABLE_BITS);
    }
    WriteTableBlock(out, newLengths);
    WriteTokens(out, tokens, count, planScratch[0], records);
}

// plan must come from PlanLowDistances, started with the lastLow these tables expect.
void LzBlockWriter::WriteTokens(BitOutput& out, const LzToken* tokens, size_t count,
                                const std::vector<uint8_t>& plan, const uint8_t* records) {
    const SlotLookup& lookup = GetSlotLookup();
    const uint16_t* mainCodes = codes + MAIN_LENGTHS_AT;
    const uint8_t* mainLengths = lengths + MAIN_LENGTHS_AT;
    auto putMain = [&](int symbol) { out.Put(mainCodes[symbol], mainLengths[symbol]); };
    for (size_t i = 0; i < count; i++) {
        const LzToken& t = tokens[i];
        switch (t.kind) {
        case LzTokenKind::LITERAL:
            putMain(t.aux);
            break;
        case LzTokenKind::REPEAT_LAST:
            putMain(SYMBOL_REPEAT_LAST);
            break;
        case LzTokenKind::FILTER:
            putMain(SYMBOL_FILTER);
            // A filter token carries its record: distance is the record's offset in records and
            // length its byte count, sent raw after the symbol.
            for (uint32_t k = 0; k < t.length; k++)
                out.Put(records[t.distance + k], 8);
            break;
        case LzTokenKind::RECENT: {
            putMain(SYMBOL_RECENT_FIRST + t.aux);
            const uint32_t v = t.length - RECENT_MATCH_MIN_LENGTH;
            const int slot = lookup.lengthSlot[v];
            out.Put(codes[LENGTH_LENGTHS_AT + slot], lengths[LENGTH_LENGTHS_AT + slot]);
            out.Put(v - LENGTH_SLOT_TABLE.base[slot], LENGTH_SLOT_TABLE.bits[slot]);
            break;
        }
        case LzTokenKind::SHORT: {
            const uint32_t dm1 = t.distance - DISTANCE_BIAS;
            const int slot = lookup.shortSlot[dm1];
            putMain(SYMBOL_SHORT_FIRST + slot);
            out.Put(dm1 - SHORT_DISTANCE_TABLE.base[slot], SHORT_DISTANCE_TABLE.bits[slot]);
            break;
        }
        case LzTokenKind::LONG: {
            const uint32_t v = t.length - LengthBonus(t.distance) - LONG_MATCH_MIN_LENGTH;
            const int lengthSlot = lookup.lengthSlot[v];
            putMain(SYMBOL_LENGTH_FIRST + lengthSlot);
            out.Put(v - LENGTH_SLOT_TABLE.base[lengthSlot], LENGTH_SLOT_TABLE.bits[lengthSlot]);
            const uint32_t dm1 = t.distance - DISTANCE_BIAS;
            const int slot = DistanceSlot(lookup, dm1);
            out.Put(codes[DISTANCE_LENGTHS_AT + slot], lengths[DISTANCE_LENGTHS_AT + slot]);
            const uint32_t offset = dm1 - DISTANCE_SLOT_TABLE.base[slot];
            const int bits = DISTANCE_SLOT_TABLE.bits[slot];
            if (slot < LOW_DISTANCE_FIRST_SLOT) {
                out.Put(offset, bits);
                break;
            }
            // From LOW_DISTANCE_FIRST_SLOT on, the extra bits split: the high ones go raw and the
            // low four through the low table. For example, offset 0x1A3 with 9 bits sends 0x1A in
            // 5 bits and 3 as a low symbol.
            if (bits > LOW_DISTANCE_BITS)
                out.Put(offset >> LOW_DISTANCE_BITS, bits - LOW_DISTANCE_BITS);
            const uint8_t low = plan[i];
            if (low == LOW_IMPLIED) break;
            out.Put(codes[LOW_DISTANCE_LENGTHS_AT + low], lengths[LOW_DISTANCE_LENGTHS_AT + low]);
            // The repeat mark leaves lastLowDistance unchanged, since it repeats that value; this
            // keeps it in step with PlanLowDistances.
            if (low != LOW_REPEAT_SYMBOL) lastLowDistance = low;
            break;
        }
        }
    }
}

// Closes the current table, if there is one, so the next WriteBlock writes a fresh table without
// another block end.
void LzBlockWriter::EndForOtherBlock(BitOutput& out) {
    if (tablesValid) {
        out.Put(codes[SYMBOL_BLOCK_END], lengths[SYMBOL_BLOCK_END]);
        out.Put(1, BLOCK_END_NEW_TABLE_BITS);
    }
    tablesValid = false;
}

// tablesValid and lastLowDistance stay as they are, so a solid successor's first WriteBlock may
// reuse these tables.
void LzBlockWriter::EndEntry(BitOutput& out) {
    out.Put(codes[SYMBOL_BLOCK_END], lengths[SYMBOL_BLOCK_END]);
    out.Put(0, BLOCK_END_ENTRY_END_BITS);  // the entry ends; a solid successor keeps these tables
}
