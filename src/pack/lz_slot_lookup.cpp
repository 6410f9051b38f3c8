// pack/lz_slot_lookup.cpp - builds the inverse slot lookups from the shared slot tables.
#include "pack/lz_slot_lookup.h"

namespace {

template <int N>
int SlotOf(const SlotTable<N>& table, uint32_t value) {
    int slot = 0;
    while (slot + 1 < N && table.base[slot + 1] <= value)
        slot++;
    return slot;
}

SlotLookup BuildLookup() {
    SlotLookup lookup{};
    for (uint32_t v = 0; v < 256; v++) {
        lookup.lengthSlot[v] = uint8_t(SlotOf(LENGTH_SLOT_TABLE, v));
        lookup.shortSlot[v] = uint8_t(SlotOf(SHORT_DISTANCE_TABLE, v));
    }
    for (uint32_t v = 0; v < DISTANCE_LOW_LOOKUP; v++) {
        lookup.distanceSlotLow[v] = uint8_t(SlotOf(DISTANCE_SLOT_TABLE, v));
    }
    for (uint32_t v = 0; v <= (WINDOW_SIZE >> DISTANCE_HIGH_SHIFT); v++) {
        lookup.distanceSlotHigh[v] = uint8_t(SlotOf(DISTANCE_SLOT_TABLE, v << DISTANCE_HIGH_SHIFT));
    }
    return lookup;
}

// Every slot above the low lookup starts at a multiple of the high lookup's step, so one entry
// per step is exact.
constexpr bool HighSlotsAligned() {
    for (int s = 0; s < DISTANCE_SYMBOLS; s++) {
        const uint32_t base = DISTANCE_SLOT_TABLE.base[s];
        if (base >= DISTANCE_LOW_LOOKUP && base % (1u << DISTANCE_HIGH_SHIFT) != 0) {
            return false;
        }
    }
    return true;
}
static_assert(HighSlotsAligned(), "high distance slots are aligned to the lookup step");
static_assert(LENGTH_SLOT_TABLE.base[LENGTH_SLOTS - 1] +
                      (1u << LENGTH_SLOT_TABLE.bits[LENGTH_SLOTS - 1]) ==
                  256,
              "length slots cover 0..255");
static_assert(SHORT_DISTANCE_TABLE.base[7] + (1u << SHORT_DISTANCE_TABLE.bits[7]) == 256,
              "short slots cover distances 1..256");

}  // namespace

const SlotLookup& GetSlotLookup() {
    static const SlotLookup lookup = BuildLookup();
    return lookup;
}
