// unpack/ppm_allocator_rare.cpp - taking, resetting and releasing the PPM allocator's memory.
//
// Runs once per model start or restart: built for size in the Windows module, beside the
// allocations of every symbol (ppm_allocator.cpp), built for speed.
#include "unpack/ppm_allocator.h"

#include <cstring>

bool PpmAllocator::Allocate(uint32_t sizeBytes) {
    if (memory && heapSize == sizeBytes) return true;
    Free();
    // The slack after the heap end holds the guard that stops gluing at the top.
    size_t blockBytes = sizeBytes / PPM_UNIT_SIZE * PPM_UNIT_SIZE + PPM_UNIT_SIZE;
    memory.Reset(static_cast<uint8_t*>(MemAlloc(blockBytes)));
    if (!memory) return false;
    memset(memory.Get() + sizeBytes, 0, blockBytes - sizeBytes);
    heapSize = sizeBytes;
    Reset();
    return true;
}

void PpmAllocator::Free() {
    memory.Reset();
    heapSize = 0;
    text = unitsStart = loUnit = hiUnit = nullptr;
}

void PpmAllocator::Reset() {
    memset(freeList, 0, sizeof freeList);
    text = memory.Get();
    hiUnit = text + heapSize;
    uint32_t unitAreaBytes = PPM_UNIT_SIZE * (heapSize / 8 / PPM_UNIT_SIZE * 7);
    loUnit = unitsStart = hiUnit - unitAreaBytes;
    glueCount = 0;
}
