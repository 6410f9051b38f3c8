// pack/lz_cost_model.h - what each token would cost in bits, for the parsers' decisions.
//
// Costs are in 1/16 bit. They come from the code lengths of a table block (the previous block's,
// so a parser prices tokens as the last tables would code them) or, before any table exists,
// from a literal histogram and fixed guesses for everything else. A symbol that the tables leave
// out is priced as if it had a long code, so parsers use it only where it pays well.
#pragma once

#include <cstdint>

#include "pack/lz_slot_lookup.h"
#include "pack/lz_token.h"

constexpr uint32_t COST_SCALE = 16;

struct LzCostModel {
    uint32_t literal[256];
    uint32_t repeatLast;
    uint32_t recent[RECENT_DISTANCES];
    uint32_t recentLength[256];  // by length - 2: length slot and its extra bits
    uint32_t shortMatch[256];    // by distance - 1: symbol and extra bits
    uint32_t longLength[256];    // by length (bonus removed) - 3: symbol and extra bits
    uint32_t distanceSlot[DISTANCE_SYMBOLS];  // slot code and plain extra bits
    uint32_t lowDistance[16];
    uint32_t averageLiteral;

    // Prices from the 404 code lengths of a table block.
    void FromLengths(const uint8_t* lengths);
    // Prices for a stream without tables yet: literals from their counts in `data`.
    void FromGuess(const uint8_t* data, uint32_t size);

    uint32_t DistanceCost(uint32_t distance) const {
        const SlotLookup& lookup = GetSlotLookup();
        const uint32_t dm1 = distance - DISTANCE_BIAS;
        const int slot = DistanceSlot(lookup, dm1);
        uint32_t cost = distanceSlot[slot];
        if (slot >= LOW_DISTANCE_FIRST_SLOT) cost += lowDistance[dm1 & LOW_DISTANCE_MASK];
        return cost;
    }
    // A long match of `length` bytes (the bonus included) at a distance that costs distanceCost.
    uint32_t LongCost(uint32_t length, uint32_t distance, uint32_t distanceCost) const {
        return longLength[length - LengthBonus(distance) - LONG_MATCH_MIN_LENGTH] + distanceCost;
    }
    uint32_t RecentCost(int k, uint32_t length) const {
        return recent[k] + recentLength[length - RECENT_MATCH_MIN_LENGTH];
    }
};
