// pack/lz_cost_model.cpp - token prices from code lengths or from first guesses.
#include "pack/lz_cost_model.h"

#include <cmath>

namespace {

// A symbol the tables leave out: a new table would give a symbol that rare a long code.
constexpr uint32_t ABSENT_SYMBOL_BITS = 13;

uint32_t Price(uint8_t length) {
    return (length ? length : ABSENT_SYMBOL_BITS) * COST_SCALE;
}

// Fills the derived prices from per-symbol prices of the four codes.
void Derive(LzCostModel& model, const uint32_t* mainPrice, const uint32_t* distancePrice,
            const uint32_t* lowPrice, const uint32_t* lengthPrice) {
    for (int b = 0; b < 256; b++)
        model.literal[b] = mainPrice[b];
    model.repeatLast = mainPrice[SYMBOL_REPEAT_LAST];
    for (int k = 0; k < RECENT_DISTANCES; k++)
        model.recent[k] = mainPrice[SYMBOL_RECENT_FIRST + k];
    const SlotLookup& lookup = GetSlotLookup();
    for (uint32_t v = 0; v < 256; v++) {
        const int slot = lookup.lengthSlot[v];
        const uint32_t extra = LENGTH_SLOT_TABLE.bits[slot] * COST_SCALE;
        model.recentLength[v] = lengthPrice[slot] + extra;
        model.longLength[v] = mainPrice[SYMBOL_LENGTH_FIRST + slot] + extra;
        const int shortSlot = lookup.shortSlot[v];
        model.shortMatch[v] = mainPrice[SYMBOL_SHORT_FIRST + shortSlot] +
                              SHORT_DISTANCE_TABLE.bits[shortSlot] * COST_SCALE;
    }
    for (int s = 0; s < DISTANCE_SYMBOLS; s++) {
        uint32_t bits = DISTANCE_SLOT_TABLE.bits[s];
        if (s >= LOW_DISTANCE_FIRST_SLOT) bits -= LOW_DISTANCE_BITS;
        model.distanceSlot[s] = distancePrice[s] + bits * COST_SCALE;
    }
    for (int t = 0; t < 16; t++)
        model.lowDistance[t] = lowPrice[t];
}

}  // namespace

void LzCostModel::FromLengths(const uint8_t* lengths) {
    uint32_t mainPrice[MAIN_SYMBOLS];
    uint32_t distancePrice[DISTANCE_SYMBOLS];
    uint32_t lowPrice[LOW_DISTANCE_SYMBOLS];
    uint32_t lengthPrice[LENGTH_SYMBOLS];
    for (int s = 0; s < MAIN_SYMBOLS; s++)
        mainPrice[s] = Price(lengths[MAIN_LENGTHS_AT + s]);
    for (int s = 0; s < DISTANCE_SYMBOLS; s++)
        distancePrice[s] = Price(lengths[DISTANCE_LENGTHS_AT + s]);
    for (int s = 0; s < LOW_DISTANCE_SYMBOLS; s++)
        lowPrice[s] = Price(lengths[LOW_DISTANCE_LENGTHS_AT + s]);
    for (int s = 0; s < LENGTH_SYMBOLS; s++)
        lengthPrice[s] = Price(lengths[LENGTH_LENGTHS_AT + s]);
    Derive(*this, mainPrice, distancePrice, lowPrice, lengthPrice);
    // The expected literal price, each literal weighted by the probability its code length implies.
    double weight = 0;
    double sum = 0;
    for (int b = 0; b < 256; b++) {
        const uint8_t length = lengths[MAIN_LENGTHS_AT + b];
        if (length == 0) continue;
        weight += std::ldexp(1.0, -length);
        sum += std::ldexp(double(literal[b]), -length);
    }
    averageLiteral = weight > 0 ? uint32_t(sum / weight) : 8 * COST_SCALE;
}

void LzCostModel::FromGuess(const uint8_t* data, uint32_t size) {
    // Literals: their information content in this data, assuming about half the bytes end up as
    // literals. Match symbols: a flat guess that makes matches of 3+ bytes worth taking.
    uint32_t counts[256] = {};
    for (uint32_t i = 0; i < size; i++)
        counts[data[i]]++;
    uint32_t mainPrice[MAIN_SYMBOLS];
    uint64_t weighted = 0;
    for (int b = 0; b < 256; b++) {
        const double p = (counts[b] + 0.5) / (size + 128.0);
        double bits = -std::log2(p) + 1.0;
        if (bits < 1.0) bits = 1.0;
        if (bits > 15.0) bits = 15.0;
        mainPrice[b] = uint32_t(bits * COST_SCALE);
        weighted += uint64_t(mainPrice[b]) * counts[b];
    }
    for (int s = 256; s < MAIN_SYMBOLS; s++)
        mainPrice[s] = 8 * COST_SCALE;
    for (int k = 0; k < RECENT_DISTANCES; k++)
        mainPrice[SYMBOL_RECENT_FIRST + k] = (5 + k) * COST_SCALE;
    mainPrice[SYMBOL_REPEAT_LAST] = 6 * COST_SCALE;
    uint32_t distancePrice[DISTANCE_SYMBOLS];
    for (int s = 0; s < DISTANCE_SYMBOLS; s++)
        distancePrice[s] = 6 * COST_SCALE;
    uint32_t lowPrice[LOW_DISTANCE_SYMBOLS];
    for (int s = 0; s < LOW_DISTANCE_SYMBOLS; s++)
        lowPrice[s] = 4 * COST_SCALE;
    uint32_t lengthPrice[LENGTH_SYMBOLS];
    for (int s = 0; s < LENGTH_SYMBOLS; s++)
        lengthPrice[s] = (3 + s / 4) * COST_SCALE;
    Derive(*this, mainPrice, distancePrice, lowPrice, lengthPrice);
    averageLiteral = size ? uint32_t(weighted / size) : 8 * COST_SCALE;
}
