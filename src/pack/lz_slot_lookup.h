// pack/lz_slot_lookup.h - the slot that codes a length or a distance: the inverse of the shared
// slot tables of unpack/lz_format.h, built from them on first use.
#pragma once

#include <cstdint>

#include "unpack/lz_format.h"

constexpr uint32_t DISTANCE_LOW_LOOKUP = 1u << 16;
constexpr int DISTANCE_HIGH_SHIFT = 15;

struct SlotLookup {
    uint8_t lengthSlot[256];  // by (length - minimum length) of a long or recent match
    uint8_t shortSlot[256];   // by (distance - 1) of a short match
    uint8_t distanceSlotLow[DISTANCE_LOW_LOOKUP];  // by (distance - 1) below DISTANCE_LOW_LOOKUP
    // By (distance - 1) >> DISTANCE_HIGH_SHIFT above it: every slot from there on starts at a
    // multiple of 1 << DISTANCE_HIGH_SHIFT.
    uint8_t distanceSlotHigh[(WINDOW_SIZE >> DISTANCE_HIGH_SHIFT) + 1];
};

const SlotLookup& GetSlotLookup();

inline int DistanceSlot(const SlotLookup& lookup, uint32_t distanceMinus1) {
    return distanceMinus1 < DISTANCE_LOW_LOOKUP
               ? lookup.distanceSlotLow[distanceMinus1]
               : lookup.distanceSlotHigh[distanceMinus1 >> DISTANCE_HIGH_SHIFT];
}
