// unpack/ppm_allocator.h - the sub-allocator of the PPM model: one memory block, 12-byte units.
//
// The block holds the text area at the bottom (growing upwards from the start; it keeps the
// symbols of contexts under construction) and the unit area, 7/8 of the block in whole units, at
// the top. Units are handed out from both ends of the free gap in the unit area (contexts from
// the top, state arrays from the bottom), from 38 free lists of size classes, and when those run
// dry from the top of the text area. Every step, including the order of the free lists and the
// gluing of free neighbours, decides when the model runs out of memory and restarts, which the
// encoder and decoder must see at the same symbol; so none of it may change.
//
// Invariants: every unit lies in [unitsStart, heap end); free blocks carry FREE_STAMP only while
// gluing; the bytes at the gap's low end and just past the heap end never read as FREE_STAMP
// then. References are 32-bit offsets from Base(), 0 meaning none.
#pragma once

#include <cstdint>

#include "platform/memory.h"

constexpr uint32_t PPM_UNIT_SIZE = 12;
constexpr int PPM_SIZE_CLASSES = 38;
// The largest block a size class holds, in units.
constexpr uint32_t PPM_MAX_CLASS_UNITS = 128;

namespace ppm_detail {

struct SizeClassTables {
    uint8_t classUnits[PPM_SIZE_CLASSES];     // units of each class: 1..4, 6..12 by 2, ...
    uint8_t unitsClass[PPM_MAX_CLASS_UNITS];  // [units - 1]: the smallest class that holds them
};

// Four classes each with steps of 1, 2 and 3 units, then steps of 4 up to 128 units.
constexpr SizeClassTables MakeSizeClassTables() {
    SizeClassTables t = {};
    int i = 0;
    uint32_t units = 1;
    for (uint32_t step = 1; step <= 4; step++) {
        int classesOfStep = step < 4 ? 4 : PPM_SIZE_CLASSES - 12;
        for (int n = 0; n < classesOfStep; n++, i++, units += step)
            t.classUnits[i] = static_cast<uint8_t>(units);
        units++;  // the next group starts one step of its own (step + 1) after the last class
    }
    int k = 0;
    for (uint32_t u = 1; u <= PPM_MAX_CLASS_UNITS; u++) {
        if (t.classUnits[k] < u) k++;
        t.unitsClass[u - 1] = static_cast<uint8_t>(k);
    }
    return t;
}

}  // namespace ppm_detail

inline constexpr ppm_detail::SizeClassTables PPM_SIZE_CLASS_TABLES =
    ppm_detail::MakeSizeClassTables();
static_assert(PPM_SIZE_CLASS_TABLES.classUnits[4] == 6 &&
                  PPM_SIZE_CLASS_TABLES.classUnits[8] == 15 &&
                  PPM_SIZE_CLASS_TABLES.classUnits[12] == 28 &&
                  PPM_SIZE_CLASS_TABLES.classUnits[PPM_SIZE_CLASSES - 1] == 128,
              "size classes 1, 2, 3, 4, 6, ..., 12, 15, ..., 24, 28, 32, ..., 128 units");

class PpmAllocator {
public:
    PpmAllocator() = default;
    PpmAllocator(const PpmAllocator&) = delete;
    PpmAllocator& operator=(const PpmAllocator&) = delete;

    // Makes the block hold sizeBytes (kept when it already does). False when the heap has no
    // room; the old block is gone then.
    bool Allocate(uint32_t sizeBytes);
    void Free();
    bool Allocated() const { return static_cast<bool>(memory); }
    uint32_t SizeBytes() const { return heapSize; }

    // Empties the block: all of it free, the text area empty.
    void Reset();

    uint8_t* Base() const { return memory.Get(); }
    uint32_t Offset(const void* p) const {
        return p ? static_cast<uint32_t>(static_cast<const uint8_t*>(p) - memory.Get()) : 0;
    }
    uint8_t* Pointer(uint32_t offset) const { return offset ? memory.Get() + offset : nullptr; }

    // The text area: its end is the next free byte; it may grow while it stays below the units.
    uint8_t* text = nullptr;
    uint8_t* UnitsStart() const { return unitsStart; }
    uint8_t* HeapEnd() const { return memory.Get() + heapSize; }

    // Null when no room is left (the model then restarts).
    uint8_t* AllocContext();
    uint8_t* AllocUnits(uint32_t units);
    // Grows a block of oldUnits by one unit, moving it when its class changes; null when no
    // room is left (the old block then stays).
    uint8_t* ExpandUnits(uint8_t* block, uint32_t oldUnits);
    uint8_t* ShrinkUnits(uint8_t* block, uint32_t oldUnits, uint32_t newUnits);
    void FreeUnits(uint8_t* block, uint32_t units) {
        InsertNode(block, PPM_SIZE_CLASS_TABLES.unitsClass[units - 1]);
    }

private:
    static constexpr uint32_t UnitBytes(uint32_t units) { return units * PPM_UNIT_SIZE; }
    void InsertNode(uint8_t* block, int sizeClass);
    uint8_t* RemoveNode(int sizeClass);
    void SplitBlock(uint8_t* block, int oldClass, int newClass);
    void GlueFreeBlocks();
    uint8_t* AllocUnitsRare(int sizeClass);

    HeapOwner<uint8_t> memory;
    uint32_t heapSize = 0;  // the bytes the model may use; the block has slack after them
    uint8_t* unitsStart = nullptr;
    uint8_t* loUnit = nullptr;  // the free gap of the unit area is [loUnit, hiUnit)
    uint8_t* hiUnit = nullptr;
    uint32_t freeList[PPM_SIZE_CLASSES] = {};  // offset of the first free block, 0 for none
    uint32_t glueCount = 0;
};
