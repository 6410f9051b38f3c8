// unpack/ppm_allocator.cpp - unit allocation, free lists and the gluing of free blocks.
#include "unpack/ppm_allocator.h"

#include <cstring>

#include "crypt/byte_order.h"

namespace {

// While gluing, a free block starts with this stamp, its size in units, and the offsets of its
// neighbours in the list of free blocks.
constexpr uint16_t FREE_STAMP = 0xFFFF;
constexpr uint32_t GLUE_STAMP_AT = 0;
constexpr uint32_t GLUE_UNITS_AT = 2;
constexpr uint32_t GLUE_NEXT_AT = 4;
constexpr uint32_t GLUE_PREV_AT = 8;
// A glued block's size is a 16-bit count; neighbours that would pass it stay apart.
constexpr uint32_t GLUE_UNITS_LIMIT = 0x10000;
// Allocations that may fail before the free blocks are glued again.
constexpr uint32_t GLUE_PERIOD = 255;

const auto& CLASS_UNITS = PPM_SIZE_CLASS_TABLES.classUnits;
const auto& UNITS_CLASS = PPM_SIZE_CLASS_TABLES.unitsClass;

}  // namespace

void PpmAllocator::InsertNode(uint8_t* block, int sizeClass) {
    StoreUnaligned<uint32_t>(block, freeList[sizeClass]);
    freeList[sizeClass] = Offset(block);
}

uint8_t* PpmAllocator::RemoveNode(int sizeClass) {
    uint8_t* block = memory.Get() + freeList[sizeClass];
    freeList[sizeClass] = LoadUnaligned<uint32_t>(block);
    return block;
}

void PpmAllocator::SplitBlock(uint8_t* block, int oldClass, int newClass) {
    uint32_t restUnits = CLASS_UNITS[oldClass] - CLASS_UNITS[newClass];
    uint8_t* rest = block + UnitBytes(CLASS_UNITS[newClass]);
    int restClass = UNITS_CLASS[restUnits - 1];
    if (CLASS_UNITS[restClass] != restUnits) {
        // No class fits exactly: the class below takes its share, the remainder goes on.
        restClass--;
        InsertNode(rest, restClass);
        rest += UnitBytes(CLASS_UNITS[restClass]);
        restUnits -= CLASS_UNITS[restClass];
    }
    InsertNode(rest, UNITS_CLASS[restUnits - 1]);
}

void PpmAllocator::GlueFreeBlocks() {
    uint8_t* base = memory.Get();
    // A doubly linked list of every free block; offset 0 stands for the list head, whose links
    // live here.
    uint32_t headNext = 0;
    uint32_t headPrev = 0;
    auto next = [&](uint32_t at) {
        return at ? LoadUnaligned<uint32_t>(base + at + GLUE_NEXT_AT) : headNext;
    };
    auto setNext = [&](uint32_t at, uint32_t to) {
        if (at) {
            StoreUnaligned<uint32_t>(base + at + GLUE_NEXT_AT, to);
        } else {
            headNext = to;
        }
    };
    auto setPrev = [&](uint32_t at, uint32_t to) {
        if (at) {
            StoreUnaligned<uint32_t>(base + at + GLUE_PREV_AT, to);
        } else {
            headPrev = to;
        }
    };
    auto unlink = [&](uint32_t at) {
        uint32_t n = LoadUnaligned<uint32_t>(base + at + GLUE_NEXT_AT);
        uint32_t p = LoadUnaligned<uint32_t>(base + at + GLUE_PREV_AT);
        setNext(p, n);
        setPrev(n, p);
    };

    // The gap's low end must not look like a free block to the one below it.
    if (loUnit != hiUnit) *loUnit = 0;
    for (int i = 0; i < PPM_SIZE_CLASSES; i++) {
        while (freeList[i] != 0) {
            uint8_t* block = RemoveNode(i);
            uint32_t at = Offset(block);
            // Linked in at the front.
            uint32_t first = headNext;
            StoreUnaligned<uint32_t>(block + GLUE_PREV_AT, 0);
            StoreUnaligned<uint32_t>(block + GLUE_NEXT_AT, first);
            setPrev(first, at);
            headNext = at;
            StoreUnaligned<uint16_t>(block + GLUE_STAMP_AT, FREE_STAMP);
            StoreUnaligned<uint16_t>(block + GLUE_UNITS_AT, CLASS_UNITS[i]);
        }
    }
    for (uint32_t at = headNext; at != 0; at = next(at)) {
        uint8_t* block = base + at;
        for (;;) {
            uint32_t units = LoadUnaligned<uint16_t>(block + GLUE_UNITS_AT);
            uint8_t* neighbour = block + UnitBytes(units);
            if (LoadUnaligned<uint16_t>(neighbour + GLUE_STAMP_AT) != FREE_STAMP) break;
            uint32_t neighbourUnits = LoadUnaligned<uint16_t>(neighbour + GLUE_UNITS_AT);
            if (units + neighbourUnits >= GLUE_UNITS_LIMIT) break;
            unlink(Offset(neighbour));
            StoreUnaligned<uint16_t>(block + GLUE_UNITS_AT,
                                     static_cast<uint16_t>(units + neighbourUnits));
        }
    }
    while (headNext != 0) {
        uint8_t* block = base + headNext;
        unlink(headNext);
        uint32_t units = LoadUnaligned<uint16_t>(block + GLUE_UNITS_AT);
        for (; units > PPM_MAX_CLASS_UNITS; units -= PPM_MAX_CLASS_UNITS) {
            InsertNode(block, PPM_SIZE_CLASSES - 1);
            block += UnitBytes(PPM_MAX_CLASS_UNITS);
        }
        int sizeClass = UNITS_CLASS[units - 1];
        if (CLASS_UNITS[sizeClass] != units) {
            sizeClass--;
            // The remainder is below 4 units, so its class is its unit count less one.
            uint32_t rest = units - CLASS_UNITS[sizeClass];
            InsertNode(block + UnitBytes(units - rest), static_cast<int>(rest) - 1);
        }
        InsertNode(block, sizeClass);
    }
}

uint8_t* PpmAllocator::AllocUnitsRare(int sizeClass) {
    if (glueCount == 0) {
        glueCount = GLUE_PERIOD;
        GlueFreeBlocks();
        if (freeList[sizeClass] != 0) return RemoveNode(sizeClass);
    }
    int i = sizeClass;
    do {
        if (++i == PPM_SIZE_CLASSES) {
            // Nothing larger is free either: take the units from the top of the text area.
            glueCount--;
            uint32_t bytes = UnitBytes(CLASS_UNITS[sizeClass]);
            if (unitsStart - text > static_cast<ptrdiff_t>(bytes)) {
                unitsStart -= bytes;
                return unitsStart;
            }
            return nullptr;
        }
    } while (freeList[i] == 0);
    uint8_t* block = RemoveNode(i);
    SplitBlock(block, i, sizeClass);
    return block;
}

uint8_t* PpmAllocator::AllocUnits(uint32_t units) {
    int sizeClass = UNITS_CLASS[units - 1];
    if (freeList[sizeClass] != 0) return RemoveNode(sizeClass);
    uint32_t bytes = UnitBytes(CLASS_UNITS[sizeClass]);
    if (static_cast<uint32_t>(hiUnit - loUnit) >= bytes) {
        uint8_t* block = loUnit;
        loUnit += bytes;
        return block;
    }
    return AllocUnitsRare(sizeClass);
}

uint8_t* PpmAllocator::AllocContext() {
    if (hiUnit != loUnit) return hiUnit -= PPM_UNIT_SIZE;
    if (freeList[0] != 0) return RemoveNode(0);
    return AllocUnitsRare(0);
}

uint8_t* PpmAllocator::ExpandUnits(uint8_t* block, uint32_t oldUnits) {
    int oldClass = UNITS_CLASS[oldUnits - 1];
    if (oldClass == UNITS_CLASS[oldUnits]) return block;
    uint8_t* moved = AllocUnits(oldUnits + 1);
    if (moved) {
        memcpy(moved, block, UnitBytes(oldUnits));
        InsertNode(block, oldClass);
    }
    return moved;
}

uint8_t* PpmAllocator::ShrinkUnits(uint8_t* block, uint32_t oldUnits, uint32_t newUnits) {
    int oldClass = UNITS_CLASS[oldUnits - 1];
    int newClass = UNITS_CLASS[newUnits - 1];
    if (oldClass == newClass) return block;
    if (freeList[newClass] != 0) {
        uint8_t* moved = RemoveNode(newClass);
        memcpy(moved, block, UnitBytes(newUnits));
        InsertNode(block, oldClass);
        return moved;
    }
    SplitBlock(block, oldClass, newClass);
    return block;
}
